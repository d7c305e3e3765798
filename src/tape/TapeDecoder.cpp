// The tape block decoder. While searching, a zero bit throws away the bits
// gathered so far and a one bit is kept, so eight ones in a row after the last
// zero of a gap are a data mark; after a mark, bits are gathered into bytes,
// most significant bit first. A search that finds no mark within 100 bits
// moves the read position back and tries again with another recogniser.

#include "tape/TapeDecoder.h"

#include <string>

#include "core/ConversionLog.h"

namespace tavlin {

namespace {

constexpr int kSearchLimit = 100;  // bits of a data-mark search before it is retried
constexpr int kRetryOffset = 256;  // a retry reads again from this far after the search began
constexpr int kChecksumPlace = kRecordBytes + 1;  // ByteInRecord of the checksum byte

void AppendBit(TapeBlockState& block, char bit) {
  if (block.m_bitCount < kBitsPerByte) block.m_bitString[block.m_bitCount++] = bit;
}

}  // namespace

int ExpectedChecksum(int16_t checksumSum) {
  return TapeChecksum(static_cast<uint16_t>(checksumSum));
}

void TapeDecoder::Begin(int64_t readPosition) {
  m_position = readPosition;
  if (m_events.m_any) m_events = TapeEvents{};
}

// 100 bits of a search without a mark, once the count has been read: the
// same stretch is read again from 256 bytes after the search began.
void TapeDecoder::CountSearchBit(const char* reportStart) {
  TapeBlockState& block = m_tape.m_block;
  block.m_searchBits = static_cast<int8_t>(block.m_searchBits + 1);
  if (block.m_searchBits == kSearchLimit && block.m_recordNumber > 0) {
    m_log.Append(reportStart);
    m_log.AppendNumber(m_position);
    m_log.Append("\r\n");
    // From here on the bit sees the recording as read from the new place.
    m_position = block.m_searchStart + kRetryOffset;
    Report().m_readAgainFrom = m_position;
    block.m_searchBits = 0;
    m_markAttempt = static_cast<int8_t>(m_markAttempt + 1);
  }
}

void TapeDecoder::RestartMarkSearch(const char* message) {
  TapeBlockState& block = m_tape.m_block;
  block.m_markFound = false;
  m_log.Append(message);
  block.m_searchBits = 0;
  m_markAttempt = 0;
  block.m_searchStart = m_position;
}

void TapeDecoder::RestartMarkSearch(const std::string& message) {
  RestartMarkSearch(message.c_str());
}

// The summary of a file whose last record was taken or given up. The tape
// state keeps the file (and stays as it is) until the run starts the next
// file search.
void TapeDecoder::FinishFile() {
  const TapeBlockState& block = m_tape.m_block;
  m_log.Append("\r\nFinished.\r\n");
  if (block.m_errorCount > 0) {
    m_log.AppendNumber(block.m_errorCount);
    m_log.Append(" Errors!\r\nRecords with errors: ");
    m_log.Append(block.m_errorList);
    m_log.Append("\r\n");
  }
  Report().m_fileDone = true;
}

// The copy just read passed its checksum. True when it was the file's last
// record (the file has then been finished and the state reset).
bool TapeDecoder::AcceptRecord() {
  TapeBlockState& block = m_tape.m_block;
  const int record = block.m_recordNumber;
  m_log.Append("#");
  m_log.AppendNumber(record);
  m_log.Append(" OK ");
  Report().m_recordDone = static_cast<int16_t>(record);
  Report().m_recordOutcome = RecordOutcome::Good;
  ++block.m_recordNumber;
  block.m_byteInRecord = 0;
  if (block.m_recordNumber > block.m_recordCount) {
    FinishFile();
    return true;
  }
  RestartMarkSearch("Find Data Mark. ");
  // A good copy B ends the record; a good copy A leaves copy B to be skipped.
  if (block.m_copyState == CopyState::ReadCopyB) {
    block.m_copyState = CopyState::ExpectCopyA;
  } else if (block.m_copyState == CopyState::ExpectCopyA) {
    block.m_copyState = CopyState::SkipCopyB;
  }
  return false;
}

// Copy B failed after a failed copy A. True when it was the last record.
bool TapeDecoder::RejectRecord() {
  TapeBlockState& block = m_tape.m_block;
  const int record = block.m_recordNumber;
  m_log.Append("Rec #");
  m_log.AppendNumber(record);
  m_log.Append(" both copies BAD!\r\n");
  ++block.m_errorCount;
  block.m_errorList.append(std::to_string(record)).append(", ");
  Report().m_recordDone = static_cast<int16_t>(record);
  Report().m_recordOutcome = RecordOutcome::BothCopiesBad;
  block.m_copyState = CopyState::ExpectCopyA;
  block.m_byteInRecord = 0;
  ++block.m_recordNumber;
  if (block.m_recordNumber > block.m_recordCount) {
    FinishFile();
    return true;
  }
  RestartMarkSearch("Find Data Mark. ");
  return false;
}

// The record-level step for every byte from the third on. True when the byte
// finished the file.
bool TapeDecoder::ProcessStreamByte(int value) {
  TapeBlockState& block = m_tape.m_block;

  if (block.m_byteStreamIndex == kStreamCountSecond) {  // the second copy of the count
    block.m_recordCount = static_cast<int16_t>(value);
    Report().m_countRead = block.m_recordCount;
    block.m_recordNumber = 1;
    RestartMarkSearch("Find Data Mark. ");
    const int firstCopy = m_tape.m_byteStream[kStreamCountFirst];
    if (block.m_recordCount != firstCopy) {
      // The second copy stays in force.
      m_log.Append("Record Qty BAD!:");
      m_log.AppendNumber(block.m_recordCount);
      m_log.Append(",");
      m_log.AppendNumber(firstCopy);
      m_log.Append("\r\n");
    }
    return false;
  }

  Report().m_reachedRecord = block.m_recordNumber;
  Report().m_reachedCount = block.m_recordCount;
  if (block.m_byteInRecord == 0) {  // the copy's data mark
    block.m_byteInRecord = 1;
    block.m_checksumSum = 0;
    return false;
  }
  if (block.m_byteInRecord < kChecksumPlace && block.m_copyState == CopyState::SkipCopyB) {
    ++block.m_byteInRecord;  // counted, not stored
    return false;
  }
  if (block.m_byteInRecord == kChecksumPlace) {
    if (block.m_copyState == CopyState::SkipCopyB) {
      block.m_copyState = CopyState::ExpectCopyA;
      block.m_byteInRecord = 0;
      RestartMarkSearch("Find Data Mark. ");
      return false;
    }
    if (value == ExpectedChecksum(block.m_checksumSum)) return AcceptRecord();
    if (block.m_copyState == CopyState::ExpectCopyA) {
      block.m_byteInRecord = 0;
      block.m_copyState = CopyState::ReadCopyB;
      RestartMarkSearch("Find Data Mark. Rec #" + std::to_string(block.m_recordNumber) +
                        " copy A BAD! ");
      return false;
    }
    return RejectRecord();
  }
  // A data byte of copy A, or of copy B after a bad copy A (which overwrites).
  const int entry = RecordBufferIndex(block.m_recordNumber, block.m_byteInRecord);
  if (entry >= 0 && entry < kRecordBufferEntries) {
    m_tape.m_recordBuffer[entry] = static_cast<int16_t>(value);
  }
  block.m_checksumSum = static_cast<int16_t>(block.m_checksumSum + value);
  ++block.m_byteInRecord;
  return false;
}

// The eight gathered bits become a byte.
void TapeDecoder::ReceiveByte() {
  TapeBlockState& block = m_tape.m_block;

  int value = 0;
  for (int i = 0; i < block.m_bitCount; ++i) value = value * 2 + (block.m_bitString[i] == '1');

  const int32_t index = block.m_byteStreamIndex;
  if (index >= 0 && index < kByteStreamEntries) {
    m_tape.m_byteStream[index] = static_cast<int16_t>(value);
  }
  bool fileFinished = false;
  if (index > kStreamCountFirst) fileFinished = ProcessStreamByte(value);
  Report().m_byteIndex = index;
  Report().m_byteValue = static_cast<int16_t>(value);
  // A byte that finished the file leaves the next file's stream at its start.
  if (!fileFinished) ++block.m_byteStreamIndex;
  block.m_bitCount = 0;
}

const TapeEvents& TapeDecoder::ReceiveOneBit(int64_t readPosition) {
  Begin(readPosition);
  TapeBlockState& block = m_tape.m_block;

  AppendBit(block, '1');
  if (block.m_markFound && block.m_bitCount == kBitsPerByte) ReceiveByte();

  // Also when that byte has just ended a copy: then search. A finished file
  // keeps its mark until the next file search starts.
  if (block.m_markFound) return m_events;
  CountSearchBit("Bad Datamark @ ");
  if (block.m_bitCount != kBitsPerByte) return m_events;
  // Eight ones: a data mark.
  block.m_markFound = true;
  if (m_markAttempt != 0) {
    m_log.Append("Datamark attempt ");
    m_log.AppendNumber(m_markAttempt);
    m_log.Append(" OK \r\n");
  }
  block.m_searchStart = 0;
  if (block.m_copyState == CopyState::SkipCopyB) {
    m_log.Append("Skip Rec #");
    m_log.AppendNumber(block.m_recordNumber - 1);
    m_log.Append(" copy B. ");
  } else if (block.m_copyState == CopyState::ReadCopyB) {
    m_log.Append("Rec #");
    m_log.AppendNumber(block.m_recordNumber);
    m_log.Append(" copy B. ");
  } else if (block.m_recordNumber != 0) {
    m_log.Append("\r\nRec #");
    m_log.AppendNumber(block.m_recordNumber);
    m_log.Append(" copy A. ");
    Report().m_copyARecord = block.m_recordNumber;
    Report().m_copyAPosition = m_position;
  } else {
    m_log.Append("Reading Qty of Records.\r\n");
  }
  ReceiveByte();  // the mark is the byte 255 of the stream
  return m_events;
}

const TapeEvents& TapeDecoder::ReceiveZeroBit(int64_t readPosition) {
  Begin(readPosition);
  TapeBlockState& block = m_tape.m_block;
  if (block.m_markFound) {
    AppendBit(block, '0');
    if (block.m_bitCount == kBitsPerByte) ReceiveByte();
    return m_events;
  }
  block.m_bitCount = 0;
  CountSearchBit("\r\nBad Datamark @ ");
  return m_events;
}

}  // namespace tavlin
