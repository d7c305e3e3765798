// Moving records between the RecordBuffer and the debug capture.

#include "debug/Capture.h"

#include <algorithm>

#include "core/Host.h"
#include "core/Session.h"

namespace tavlin {

namespace {

int CapturedRecords(const DebugCapture& capture) {
  return std::clamp<int>(capture.m_capturedCount, 0, kCaptureRecords);
}

int BufferEntry(int record, int byte) {
  return (record - 1) * kRecordBytes + byte;
}

}  // namespace

void CaptureRecords(Session& session) {
  DebugCapture& capture = session.m_capture;
  const auto& buffer = session.m_tape.m_recordBuffer;
  for (int r = 1; r <= CapturedRecords(capture); ++r) {
    if (capture.m_recordLocked[r] != 0) continue;
    for (int i = 1; i <= kRecordBytes; ++i) capture.m_recordBytes[r][i] = buffer[BufferEntry(r, i)];
  }
}

void RestoreCapturedRecords(Session& session) {
  DebugCapture& capture = session.m_capture;
  auto& buffer = session.m_tape.m_recordBuffer;
  for (int r = 1; r <= CapturedRecords(capture); ++r) {
    for (int i = 1; i <= kRecordBytes; ++i) buffer[BufferEntry(r, i)] = capture.m_recordBytes[r][i];
  }
  session.m_tape.m_block.m_recordCount = capture.m_capturedCount;
}

void ClearDebugCapture(Session& session, Host& host) {
  DebugCapture& capture = session.m_capture;
  for (int r = 1; r <= kCaptureRecords; ++r) {
    capture.m_recordBytes[r].fill(0);
    capture.m_recordState[r] = Bad;
    capture.m_recordLocked[r] = 0;
    capture.m_copyAFilePos[r] = 0;
  }
  capture.m_capturedCount = 0;
  host.ShowMessage("Tavlin - Options", "Debug Data has been cleared");
}

}  // namespace tavlin
