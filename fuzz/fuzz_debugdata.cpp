// Any bytes as a debug data file read into a capture. What must hold for every
// file: only record bytes and states change, every byte read is 0..255, every
// record that changed is Unknown, and nothing outside records 1..256 is
// touched. A capture written out and read back keeps its bytes.
#include <cstdint>
#include <memory>
#include <string_view>

#include "debug/DebugCapture.h"
#include "debug/DebugData.h"
#include "tape/TapeState.h"

namespace {

using namespace tavlin;

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto capture = std::make_unique<DebugCapture>();
  capture->m_capturedCount = 7;
  for (int r = 0; r <= kCaptureRecords; ++r) {
    for (int i = 0; i <= kRecordBytes; ++i) capture->m_recordBytes[r][i] = 300;  // never a byte
    capture->m_recordLocked[r] = 1;
    capture->m_copyAFilePos[r] = r;
  }
  ReadDebugDataText(*capture, std::string_view(reinterpret_cast<const char*>(data), size));
  Require(capture->m_capturedCount == 7);
  for (int r = 0; r <= kCaptureRecords; ++r) {
    Require(capture->m_recordLocked[r] == 1 && capture->m_copyAFilePos[r] == r);
    Require(capture->m_recordBytes[r][0] == 300);
    bool changed = false;
    for (int i = 1; i <= kRecordBytes; ++i) {
      const int16_t v = capture->m_recordBytes[r][i];
      Require(v == 300 || (v >= 0 && v <= 255));
      changed |= v != 300;
    }
    if (r == 0) Require(!changed && capture->m_recordState[0] == RecordState::Bad);
    if (changed) Require(capture->m_recordState[r] == RecordState::Unknown);
  }

  // What was read, written out and read again into a fresh capture.
  for (int r = 1; r <= kCaptureRecords; ++r) {
    for (int i = 1; i <= kRecordBytes; ++i) {
      if (capture->m_recordBytes[r][i] == 300) capture->m_recordBytes[r][i] = 0;
    }
  }
  capture->m_capturedCount = kCaptureRecords;
  auto tape = std::make_unique<TapeState>();
  const std::string text = DebugDataText(*capture, *tape);
  auto again = std::make_unique<DebugCapture>();
  ReadDebugDataText(*again, text);
  for (int r = 1; r <= kCaptureRecords; ++r) {
    for (int i = 1; i <= kRecordBytes; ++i) {
      Require(again->m_recordBytes[r][i] == capture->m_recordBytes[r][i]);
    }
  }
  return 0;
}
