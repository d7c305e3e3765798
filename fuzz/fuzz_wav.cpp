// Arbitrary bytes taken as a recording and converted from start to end, with
// a host that answers every question and shows nothing. The last two bytes
// also pick the tuning, so every recogniser and both Debug endings are walked
// (and, for short inputs, the Monitor's trace). The third byte from the end
// picks the way in: from memory, or as a file through the Open test and the
// buffered file reader (its refills, seeks back and short reads), and now and
// then through `tavlin-cli decode`, which also writes the FIADs and the log.
//
// Seeds (fuzz/corpus/fuzz_wav): square_one_record.wav, made for this target: a
// 512-cell leader, one file of one record written with the Square table, 200
// samples of silence, and two tuning bytes that choose Square recognition,
// Wave Midpoint detection and no skip; header_only.wav, its 44-byte header.
// make_seeds adds two_files.wav, two whole tape files (about 1.5 MB).
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

#include "Cli.h"
#include "ScratchFolder.h"
#include "core/Host.h"
#include "decode/WavReader.h"
#include "session/Conversion.h"
#include "session/OpenCommand.h"
#include "session/Session.h"

namespace {

constexpr size_t kMaxBytes = 1 << 22;

class QuietHost : public tavlin::Host {
 public:
  QuietHost(bool store, bool monitor) : m_store(store), m_monitor(monitor) {}
  std::optional<std::string> AskText(const std::string&, const std::string&,
                                     const std::string&) override {
    return "FUZZ";
  }
  bool AskYesNo(const std::string&, const std::string&) override { return false; }
  RunPoll PollRun() override {
    RunPoll poll;
    poll.m_statusTicked = true;  // the Status fields are written too
    poll.m_monitorTicked = m_monitor;
    return poll;
  }
  bool RunDebugWindow(bool) override { return m_store; }

 private:
  bool m_store;
  bool m_monitor;
};

// The bytes as a file that needs no folder: a memory file named through /proc.
class MemoryFile {
 public:
  explicit MemoryFile(std::span<const uint8_t> bytes) : m_fd(memfd_create("fuzz.wav", 0)) {
    if (m_fd >= 0 &&
        write(m_fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      close(m_fd);
      m_fd = -1;
    }
  }
  ~MemoryFile() {
    if (m_fd >= 0) close(m_fd);
  }
  bool Ok() const { return m_fd >= 0; }
  std::string Path() const { return "/proc/self/fd/" + std::to_string(m_fd); }

 private:
  int m_fd;
};

void DecodeWithTheTool(const std::string& path) {
  const ScratchFolder scratch;
  if (!scratch.Ok()) return;
  const std::string folder = scratch.File("out");
  std::FILE* out = std::fopen("/dev/null", "w");
  std::FILE* err = std::fopen("/dev/null", "w");
  tavlin::cli::RunCli({"decode", path, "-o", folder, "--log", scratch.File("log.txt"),
                       "--overwrite", "--skip-time", "0"},
                      tavlin::cli::Streams{out, err});
  std::fclose(out);
  std::fclose(err);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxBytes) return 0;
  const std::unique_ptr<tavlin::Session> session = tavlin::CreateSession();
  tavlin::TuningSettings& settings = session->m_settings;
  uint8_t tune = 0;
  uint8_t more = 0;
  uint8_t way = 0;
  if (size >= 3) {
    tune = data[size - 1];
    more = data[size - 2];
    way = data[size - 3];
  }
  settings.m_recognitionMethod = static_cast<tavlin::RecognitionMethod>(1 + tune % 6);
  settings.m_detectionMethod = static_cast<tavlin::DetectionMethod>(1 + (tune / 6) % 5);
  settings.m_skipTime = static_cast<int8_t>(more % 2);
  settings.m_timeThreshold = static_cast<int8_t>((more / 2) % 13);
  settings.m_forwardDetectionStart = static_cast<int8_t>(2 + (more / 26) % 13);
  settings.m_autoVolume = (tune & 0x80) == 0;
  session->m_run.m_gatherDebug = (more & 0x80) != 0;
  session->m_run.m_wavPath = "fuzz.wav";

  QuietHost host((tune & 0x40) != 0, (more & 0x40) != 0 && size < (1 << 13));
  const std::span<const uint8_t> bytes(data, size);
  if ((way & 3) == 0) {
    tavlin::WavReader wav;
    wav.OpenMemory(bytes);
    tavlin::RunConversionOn(*session, host, wav);
    return 0;
  }
  const MemoryFile file(bytes);
  if (!file.Ok()) return 0;
  if ((way & 0x1C) == 0) {
    DecodeWithTheTool(file.Path());
    return 0;
  }
  // As the window's Open and Start do it.
  session->m_run.m_wavPath.clear();
  const tavlin::OpenResult opened = tavlin::OpenCommand(*session, host, file.Path());
  if (opened.m_kind == tavlin::OpenKind::Wav) tavlin::RunConversion(*session, host);
  return 0;
}
