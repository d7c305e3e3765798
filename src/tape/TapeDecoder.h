#pragma once
// The tape block decoder: recognised bits become data marks, bytes, the record
// count and the 64-byte records of a tape file. The tape sends the count twice
// and every record twice (copy A, copy B), each copy after a gap of zero bytes
// and a data mark (255), with a checksum byte (the sum of its 64 bytes).
//
// It reports what it does in the conversion log, and hands what concerns the
// run (the read position, a stretch to read again, a finished file, what the
// Status window and the debug capture follow) to a TapeLink the run provides.

#include <cstdint>
#include <string>

#include "tape/TapeState.h"

namespace tavlin {

class ConversionLog;
class Host;

enum class RecordOutcome : uint8_t { Good, BothCopiesBad };

// The run as the tape decoder sees it.
class TapeLink {
 public:
  virtual ~TapeLink() = default;

  // The recording's read position: the offset of the next sample.
  virtual int64_t ReadPosition() const = 0;
  // A data-mark search failed: the recording is read again from `position`.
  virtual void ReadAgainFrom(int64_t position) = 0;
  // The last record of the file was taken; its summary is in the log.
  virtual void FileFinished() = 0;

  // What the Status window and the debug capture follow.
  virtual void CountRead(int count) { (void)count; }
  virtual void CopyAFound(int record, int64_t position) {
    (void)record;
    (void)position;
  }
  virtual void RecordDone(int record, RecordOutcome outcome) {
    (void)record;
    (void)outcome;
  }
  virtual void ByteDecoded(int32_t index, int value) {
    (void)index;
    (void)value;
  }
  virtual void RecordReached(int number, int count) {
    (void)number;
    (void)count;
  }
};

class TapeDecoder {
 public:
  // `markAttempt` is the decoder's count of failed mark searches, which the
  // recogniser reads to choose its variant.
  TapeDecoder(TapeState& tape, int8_t& markAttempt, ConversionLog& log, Host& host,
              TapeLink& link)
      : m_tape(tape), m_markAttempt(markAttempt), m_log(log), m_host(host), m_link(link) {}

  // One recognised bit, in tape order.
  void ReceiveOneBit();
  void ReceiveZeroBit();

 private:
  void CountSearchBit(const char* reportStart);
  void RestartMarkSearch(const char* message);
  void RestartMarkSearch(const std::string& message);
  bool AcceptRecord();
  bool RejectRecord();
  bool ProcessStreamByte(int value);
  void ReceiveByte();
  void FinishFile();

  TapeState& m_tape;
  int8_t& m_markAttempt;
  ConversionLog& m_log;
  Host& m_host;
  TapeLink& m_link;
};

// The low byte of a checksum sum, the value the checksum byte must have.
int ExpectedChecksum(int16_t checksumSum);

}  // namespace tavlin
