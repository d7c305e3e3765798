// Arbitrary bytes taken as a recording and converted from start to end, with
// a host that answers every question and shows nothing. The last two bytes
// also pick the tuning, so every recogniser and both Debug endings are walked
// (and, for short inputs, the Monitor's trace).
//
// Seeds (fuzz/corpus/fuzz_wav): square_one_record.wav, made for this target: a
// 512-cell leader, one file of one record written with the Square table, 200
// samples of silence, and two tuning bytes that choose Square recognition,
// Wave Midpoint detection and no skip; header_only.wav, its 44-byte header.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "core/Host.h"
#include "core/Session.h"
#include "decode/Conversion.h"
#include "decode/WavReader.h"

namespace {

constexpr size_t kMaxBytes = 1 << 21;

class QuietHost : public tavlin::Host {
 public:
  QuietHost(bool store, bool monitor) : m_store(store), m_monitor(monitor) {}
  std::string AskText(const std::string&, const std::string&, const std::string&) override {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxBytes) return 0;
  const std::unique_ptr<tavlin::Session> session = tavlin::CreateSession();
  tavlin::TuningSettings& settings = session->m_settings;
  uint8_t tune = 0;
  uint8_t more = 0;
  if (size >= 2) {
    tune = data[size - 1];
    more = data[size - 2];
  }
  settings.m_recognitionMethod = static_cast<int8_t>(1 + tune % 6);
  settings.m_detectionMethod = static_cast<int8_t>(1 + (tune / 6) % 5);
  settings.m_skipTime = static_cast<int8_t>(more % 2);
  settings.m_timeThreshold = static_cast<int8_t>((more / 2) % 13);
  settings.m_forwardDetectionStart = static_cast<int8_t>(2 + (more / 26) % 13);
  settings.m_autoVolume = (tune & 0x80) == 0;
  session->m_run.m_gatherDebug = (more & 0x80) != 0;
  session->m_run.m_wavPath = "fuzz.wav";

  QuietHost host((tune & 0x40) != 0, (more & 0x40) != 0 && size < (1 << 13));
  tavlin::WavReader wav;
  wav.OpenMemory(std::span<const uint8_t>(data, size));
  tavlin::RunConversionOn(*session, host, wav);
  return 0;
}
