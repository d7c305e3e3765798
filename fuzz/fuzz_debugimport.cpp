// Any bytes as a debug data file chosen in the Import chooser: the import
// reads the file in chunks, and must leave the capture exactly as reading the
// whole text at once does, wherever the chunks end. A file larger than an
// import reads, or one that holds no record byte, is refused and changes
// nothing. make_seeds gives it a full export larger than a chunk, a file at
// the size limit and one past it (FuzzSeeds.h).
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "debug/DebugCapture.h"
#include "debug/DebugData.h"
#include "session/Session.h"

namespace {

using namespace tavlin;

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int fd = memfd_create("debug.txt", 0);
  if (fd < 0) return 0;
  if (write(fd, data, size) != static_cast<ssize_t>(size)) {
    close(fd);
    return 0;
  }
  const std::unique_ptr<Session> imported = CreateSession();
  const bool ok =
      ImportDebugData(imported->m_capture, "/proc/self/fd/" + std::to_string(fd)).IsOk();
  close(fd);

  const std::unique_ptr<Session> whole = CreateSession();
  if (size <= kMaxDebugDataBytes) {
    ReadDebugDataText(whole->m_capture,
                      std::string_view(reinterpret_cast<const char*>(data), size));
    // Each byte read makes its record Unknown; an import that reads none is
    // refused (and changes nothing, as the comparison below shows).
    const auto& states = whole->m_capture.m_recordState;
    Require(ok == (std::find(states.begin(), states.end(), RecordState::Unknown) != states.end()));
  } else {
    Require(!ok);
  }
  Require(imported->m_capture.m_recordBytes == whole->m_capture.m_recordBytes);
  Require(imported->m_capture.m_recordState == whole->m_capture.m_recordState);
  return 0;
}
