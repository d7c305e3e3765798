// The tape block decoder. While searching, a zero bit throws away the bits
// gathered so far and a one bit is kept, so eight ones in a row after the last
// zero of a gap are a data mark; after a mark, bits are gathered into bytes,
// most significant bit first. A search that finds no mark within 100 bits
// moves the read position back and tries again with another recogniser.

#include "tape/TapeDecoder.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "core/Host.h"
#include "core/Session.h"
#include "decode/Monitor.h"
#include "decode/RunContext.h"
#include "decode/WavReader.h"
#include "tape/FileEnd.h"

namespace tavlin {

namespace {

constexpr int kSearchLimit = 100;  // bits of a data-mark search before it is retried
constexpr int kRetryOffset = 256;  // a retry reads again from this far after the search began

void Append(Session& session, std::string_view text) {
  session.m_log.Append(text);
}
void Append(Session& session, int64_t number) {
  session.m_log.AppendNumber(number);
}

void BitDelivered(RunContext& context) {
  Session& session = context.m_session;
  if (session.m_run.m_monitorOpen) MonitorBitMarker(session);
  session.m_decoder.m_cellPos = 1;
}

// 100 bits of a search without a mark, once the count has been read: the
// same stretch is read again from 256 bytes after the search began.
void CountSearchBit(RunContext& context, std::string_view reportStart) {
  Session& session = context.m_session;
  TapeBlockState& block = session.m_tape.m_block;
  block.m_searchBits = static_cast<int8_t>(block.m_searchBits + 1);
  if (block.m_searchBits == kSearchLimit && block.m_recordNumber > 0) {
    Append(session, reportStart);
    Append(session, context.m_wav.Position());
    Append(session, "\r\n");
    context.m_wav.Seek(block.m_searchStart + kRetryOffset);
    block.m_searchBits = 0;
    session.m_decoder.m_markAttempt = static_cast<int8_t>(session.m_decoder.m_markAttempt + 1);
  }
}

void RestartMarkSearch(RunContext& context, std::string_view message) {
  Session& session = context.m_session;
  TapeBlockState& block = session.m_tape.m_block;
  block.m_markFound = false;
  Append(session, message);
  block.m_searchBits = 0;
  session.m_decoder.m_markAttempt = 0;
  block.m_searchStart = context.m_wav.Position();
  session.m_log.Show(context.m_host);
}

// With Debug on, an unlocked record takes the state its copies earned.
void NoteCapturedState(Session& session, int record, RecordStateValue state) {
  if (session.m_run.m_gatherDebug && record >= 1 && record <= kCaptureRecords &&
      session.m_capture.m_recordLocked[record] == 0) {
    session.m_capture.m_recordState[record] = state;
  }
}

// The copy just read passed its checksum. True when it was the file's last
// record (the file has then been finished and the state reset).
bool AcceptRecord(RunContext& context) {
  Session& session = context.m_session;
  TapeBlockState& block = session.m_tape.m_block;
  const int record = block.m_recordNumber;
  Append(session, "#");
  Append(session, record);
  Append(session, " OK ");
  NoteCapturedState(session, record, Ok);
  ++block.m_recordNumber;
  block.m_byteInRecord = 0;
  session.m_log.Show(context.m_host);
  if (block.m_recordNumber > block.m_recordCount) {
    FinishFile(context);
    return true;
  }
  RestartMarkSearch(context, "Find Data Mark. ");
  // A good copy B ends the record; a good copy A leaves copy B to be skipped.
  if (block.m_copyState == ReadCopyB) {
    block.m_copyState = ExpectCopyA;
  } else if (block.m_copyState == ExpectCopyA) {
    block.m_copyState = SkipCopyB;
  }
  return false;
}

// Copy B failed after a failed copy A. True when it was the last record.
bool RejectRecord(RunContext& context) {
  Session& session = context.m_session;
  TapeBlockState& block = session.m_tape.m_block;
  const int record = block.m_recordNumber;
  Append(session, "Rec #");
  Append(session, record);
  Append(session, " both copies BAD!\r\n");
  ++block.m_errorCount;
  block.m_errorList.append(std::to_string(record)).append(", ");
  ++session.m_run.m_failedRecords;
  NoteCapturedState(session, record, Bad);
  block.m_copyState = ExpectCopyA;
  block.m_byteInRecord = 0;
  ++block.m_recordNumber;
  session.m_log.Show(context.m_host);
  if (block.m_recordNumber > block.m_recordCount) {
    FinishFile(context);
    return true;
  }
  RestartMarkSearch(context, "Find Data Mark. ");
  return false;
}

// The record-level step for every byte from the third on. True when the byte
// finished the file.
bool ProcessStreamByte(RunContext& context, int value) {
  Session& session = context.m_session;
  TapeState& tape = session.m_tape;
  TapeBlockState& block = tape.m_block;

  if (block.m_byteStreamIndex == 3) {  // the second copy of the record count
    block.m_recordCount = static_cast<int16_t>(value);
    if (session.m_run.m_gatherDebug && session.m_capture.m_capturedCount == 0) {
      session.m_capture.m_capturedCount = block.m_recordCount;
    }
    block.m_recordNumber = 1;
    RestartMarkSearch(context, "Find Data Mark. ");
    const int firstCopy = tape.m_byteStream[2];
    if (block.m_recordCount != firstCopy) {
      // The second copy stays in force.
      Append(session, "Record Qty BAD!:");
      Append(session, block.m_recordCount);
      Append(session, ",");
      Append(session, firstCopy);
      Append(session, "\r\n");
      session.m_log.Show(context.m_host);
    }
    return false;
  }

  if (session.m_run.m_statusOpen) {
    context.m_host.ShowStatusRecord(block.m_recordNumber, block.m_recordCount);
  }
  if (block.m_byteInRecord == 0) {  // the copy's data mark
    block.m_byteInRecord = 1;
    block.m_checksumSum = 0;
    return false;
  }
  if (block.m_byteInRecord < 65 && block.m_copyState == SkipCopyB) {
    ++block.m_byteInRecord;  // counted, not stored
    return false;
  }
  if (block.m_byteInRecord == 65) {  // the checksum byte
    if (block.m_copyState == SkipCopyB) {
      block.m_copyState = ExpectCopyA;
      block.m_byteInRecord = 0;
      RestartMarkSearch(context, "Find Data Mark. ");
      return false;
    }
    if (value == ExpectedChecksum(block.m_checksumSum)) return AcceptRecord(context);
    if (block.m_copyState == ExpectCopyA) {
      block.m_byteInRecord = 0;
      block.m_copyState = ReadCopyB;
      RestartMarkSearch(context, "Find Data Mark. Rec #" + std::to_string(block.m_recordNumber) +
                                     " copy A BAD! ");
      return false;
    }
    return RejectRecord(context);
  }
  // A data byte of copy A, or of copy B after a bad copy A (which overwrites).
  const int entry = (block.m_recordNumber - 1) * kRecordBytes + block.m_byteInRecord;
  if (entry >= 0 && entry < kRecordBufferEntries) {
    tape.m_recordBuffer[entry] = static_cast<int16_t>(value);
  }
  block.m_checksumSum = static_cast<int16_t>(block.m_checksumSum + value);
  ++block.m_byteInRecord;
  return false;
}

// The eight gathered bits become a byte.
void ReceiveByte(RunContext& context) {
  Session& session = context.m_session;
  TapeState& tape = session.m_tape;
  TapeBlockState& block = tape.m_block;

  int value = 0;
  for (int i = 0; i < block.m_bitCount; ++i) value = value * 2 + (block.m_bitString[i] == '1');

  const int32_t index = block.m_byteStreamIndex;
  if (index >= 0 && index < kByteStreamEntries)
    tape.m_byteStream[index] = static_cast<int16_t>(value);
  bool fileFinished = false;
  if (index > 2) fileFinished = ProcessStreamByte(context, value);
  if (session.m_run.m_statusOpen) context.m_host.ShowStatusByte(index, value);
  // A byte that finished the file leaves the next file's stream at its start.
  if (!fileFinished) ++block.m_byteStreamIndex;
  block.m_bitCount = 0;
}

void AppendBit(TapeBlockState& block, char bit) {
  if (block.m_bitCount < 8) block.m_bitString[block.m_bitCount++] = bit;
}

}  // namespace

int ExpectedChecksum(int16_t checksumSum) {
  // The last two hexadecimal digits of the sum.
  return static_cast<uint16_t>(checksumSum) & 0xFF;
}

void ReceiveOneBit(RunContext& context) {
  Session& session = context.m_session;
  TapeBlockState& block = session.m_tape.m_block;

  AppendBit(block, '1');
  if (block.m_markFound && block.m_bitCount == 8) ReceiveByte(context);

  if (!block.m_markFound) {  // also when that byte has just ended a copy
    CountSearchBit(context, "Bad Datamark @ ");
    if (block.m_bitCount == 8) {  // eight ones: a data mark
      block.m_markFound = true;
      DecoderState& decoder = session.m_decoder;
      if (decoder.m_markAttempt != 0) {
        Append(session, "Datamark attempt ");
        Append(session, decoder.m_markAttempt);
        Append(session, " OK \r\n");
      }
      block.m_searchStart = 0;
      if (block.m_copyState == SkipCopyB) {
        Append(session, "Skip Rec #");
        Append(session, block.m_recordNumber - 1);
        Append(session, " copy B. ");
      } else if (block.m_copyState == ReadCopyB) {
        Append(session, "Rec #");
        Append(session, block.m_recordNumber);
        Append(session, " copy B. ");
      } else if (block.m_recordNumber != 0) {
        Append(session, "\r\nRec #");
        Append(session, block.m_recordNumber);
        Append(session, " copy A. ");
        if (block.m_recordNumber >= 1 && block.m_recordNumber <= kCaptureRecords) {
          session.m_capture.m_copyAFilePos[block.m_recordNumber] = context.m_wav.Position();
        }
      } else {
        Append(session, "Reading Qty of Records.\r\n");
      }
      session.m_log.Show(context.m_host);
      ReceiveByte(context);  // the mark is the byte 255 of the stream
    }
  }
  BitDelivered(context);
}

void ReceiveZeroBit(RunContext& context) {
  Session& session = context.m_session;
  TapeBlockState& block = session.m_tape.m_block;

  if (block.m_markFound) {
    AppendBit(block, '0');
    if (block.m_bitCount == 8) ReceiveByte(context);
  } else {
    block.m_bitCount = 0;
    CountSearchBit(context, "\r\nBad Datamark @ ");
  }
  BitDelivered(context);
}

void ResetTapeFile(Session& session) {
  TapeBlockState& block = session.m_tape.m_block;
  block.m_bitString.fill(0);
  block.m_bitCount = 0;
  block.m_markFound = false;
  block.m_searchBits = 0;
  block.m_searchStart = 0;
  block.m_recordNumber = 0;
  block.m_recordCount = 0;
  block.m_copyState = ExpectCopyA;
  block.m_byteInRecord = 0;
  block.m_checksumSum = 0;
  block.m_byteStreamIndex = 1;
  block.m_errorCount = 0;
  block.m_errorList.clear();
  session.m_tape.m_recordBuffer.fill(0);
}

}  // namespace tavlin
