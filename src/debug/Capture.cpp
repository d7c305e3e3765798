// Moving records between the RecordBuffer and the debug capture.

#include "debug/Capture.h"

#include <algorithm>

#include "core/Host.h"
#include "debug/DebugCapture.h"

namespace tavlin {

namespace {

int CapturedRecords(const DebugCapture& capture) {
  return std::clamp<int>(capture.m_capturedCount, 0, kCaptureRecords);
}

}  // namespace

void CaptureVerdict(DebugCapture& capture, const TapeState& tape, int record, bool good) {
  if (record < 1 || record > kCaptureRecords || capture.m_recordLocked[record] != 0) return;
  capture.m_recordState[record] = good ? RecordState::Ok : RecordState::Bad;
  for (int i = 1; i <= kRecordBytes; ++i) {
    capture.m_recordBytes[record][i] = tape.m_recordBuffer[RecordBufferIndex(record, i)];
  }
}

void CaptureRecords(DebugCapture& capture, const TapeState& tape) {
  const auto& buffer = tape.m_recordBuffer;
  for (int r = 1; r <= CapturedRecords(capture); ++r) {
    if (capture.m_recordLocked[r] != 0) continue;
    for (int i = 1; i <= kRecordBytes; ++i)
      capture.m_recordBytes[r][i] = buffer[RecordBufferIndex(r, i)];
  }
}

void RestoreCapturedRecords(const DebugCapture& capture, TapeState& tape) {
  auto& buffer = tape.m_recordBuffer;
  for (int r = 1; r <= CapturedRecords(capture); ++r) {
    for (int i = 1; i <= kRecordBytes; ++i)
      buffer[RecordBufferIndex(r, i)] = capture.m_recordBytes[r][i];
  }
  tape.m_block.m_recordCount = capture.m_capturedCount;
}

void ClearDebugCapture(DebugCapture& capture, Host& host) {
  for (int r = 1; r <= kCaptureRecords; ++r) {
    capture.m_recordBytes[r].fill(0);
    capture.m_recordState[r] = RecordState::Bad;
    capture.m_recordLocked[r] = 0;
    capture.m_copyAFilePos[r] = 0;
  }
  capture.m_capturedCount = 0;
  host.ShowMessage("Tavlin - Options", "Debug Data has been cleared");
}

int StoreCapture(const DebugCapture& capture, TapeState& tape, FiadList& list, ConversionLog& log,
                 Host& host, ConvertedName name) {
  RestoreCapturedRecords(capture, tape);
  return StoreConvertedFiad(list, tape, log, host, name);
}

}  // namespace tavlin
