#pragma once
// The tape block decoder: recognised bits become data marks, bytes, the record
// count and the 64-byte records of a tape file. The tape sends the count twice
// and every record twice (copy A, copy B), each copy after a gap of zero bytes
// and a data mark (255), with a checksum byte (the sum of its 64 bytes).
//
// It writes what it does in the conversion log and fills the tape state; what
// concerns the run (a stretch to read again, a finished record or file, what
// the Status window and the debug capture follow) it returns for each bit as
// TapeEvents, which the run acts on once the call has returned.

#include <cstdint>
#include <string>

#include "tape/TapeState.h"

namespace tavlin {

class ConversionLog;

enum class RecordOutcome : uint8_t { Good, BothCopiesBad };

// What one bit did, for the run. A bit does at most one of each, and the run
// takes them in the order of the fields (the order in which the tape decoder
// met them).
struct TapeEvents {
  static constexpr int64_t kNone = -1;

  // Any of the fields below holds something (most bits do nothing the run
  // must act on).
  bool m_any = false;

  // A data-mark search failed: the recording is read again from here.
  int64_t m_readAgainFrom = kNone;
  // The data mark of copy A of m_copyARecord was found at this read position.
  int64_t m_copyAPosition = kNone;
  int16_t m_copyARecord = 0;
  // The second copy of the record count was read (-1: not in this bit).
  int16_t m_countRead = -1;
  // A byte of a record's copy arrived while record m_reachedRecord of
  // m_reachedCount was read (0: the byte was not a record's).
  int16_t m_reachedRecord = 0;
  int16_t m_reachedCount = 0;
  // Record m_recordDone was taken, or given up with both copies bad (0: none).
  int16_t m_recordDone = 0;
  RecordOutcome m_recordOutcome = RecordOutcome::Good;
  // That record was the file's last: the file is in the record buffer, its
  // summary in the log, and the tape state waits for the next file search.
  bool m_fileDone = false;
  // The byte the bit completed, at its ByteStream index (m_byteIndex 0: none).
  int32_t m_byteIndex = 0;
  int16_t m_byteValue = 0;
};

class TapeDecoder {
 public:
  // `markAttempt` is the decoder's count of failed mark searches, which the
  // recogniser reads to choose its variant.
  TapeDecoder(TapeState& tape, int8_t& markAttempt, ConversionLog& log)
      : m_tape(tape), m_markAttempt(markAttempt), m_log(log) {}

  // One recognised bit, in tape order; `readPosition` is the recording's read
  // position as the bit arrives (the offset of the next sample). What it did
  // stays readable until the next bit.
  const TapeEvents& ReceiveOneBit(int64_t readPosition);
  const TapeEvents& ReceiveZeroBit(int64_t readPosition);

 private:
  void Begin(int64_t readPosition);
  void CountSearchBit(const char* reportStart);
  void RestartMarkSearch(const char* message);
  void RestartMarkSearch(const std::string& message);
  bool AcceptRecord();
  bool RejectRecord();
  bool ProcessStreamByte(int value);
  void ReceiveByte();
  void FinishFile();

  // The bit's events, to be filled in.
  TapeEvents& Report() {
    m_events.m_any = true;
    return m_events;
  }

  TapeState& m_tape;
  int8_t& m_markAttempt;
  ConversionLog& m_log;
  // The bit being received: the read position as the tape decoder sees it
  // (moved by a read-again) and what the bit did so far.
  int64_t m_position = 0;
  TapeEvents m_events;
};

// The low byte of a checksum sum, the value the checksum byte must have.
int ExpectedChecksum(int16_t checksumSum);

}  // namespace tavlin
