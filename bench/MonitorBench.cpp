// How much the Monitor's trace costs a conversion: the same synthesised
// recording decoded with the Monitor window open (every sample drawn) and
// closed. Items are samples, so the two rates compare directly.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "core/FiadTestFiles.h"
#include "core/Host.h"
#include "decode/WavReader.h"
#include "session/Conversion.h"
#include "session/Session.h"
#include "synth/SaveWav.h"

namespace tavlin {
namespace {

constexpr int kRecords = 24;

// A poll that reports the Monitor box ticked (or not) and repaints nothing.
class MonitorHost : public Host {
 public:
  explicit MonitorHost(bool monitor) : m_monitor(monitor) {}
  RunPoll PollRun() override {
    RunPoll poll;
    poll.m_monitorTicked = m_monitor;
    return poll;
  }
  void RepaintMonitor(const ImageView& image) override { benchmark::DoNotOptimize(image.m_pixels); }

 private:
  bool m_monitor;
};

// A program file of kRecords records, written as a cassette recording by the
// core's own WAV writer.
const std::vector<uint8_t>& Recording() {
  static const std::vector<uint8_t> bytes = [] {
    const Fiad slot = ProgramFiad(
        "BENCH", test::RecordImage(kRecords, [](int i) { return i * 7 + i / kRecordBytes; }));
    const std::string path =
        (std::filesystem::temp_directory_path() / "tavlin_monitor_bench.wav").string();
    std::vector<uint8_t> data;
    if (SaveWav(TuningSettings{}, slot, path).IsOk()) {
      std::ifstream in(path, std::ios::binary);
      data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::remove(path.c_str());
    return data;
  }();
  return bytes;
}

void BM_Conversion(benchmark::State& state) {
  const bool monitor = state.range(0) != 0;
  const std::vector<uint8_t>& bytes = Recording();
  if (bytes.empty()) {
    state.SkipWithError("the recording could not be synthesised");
    return;
  }
  MonitorHost host(monitor);
  int files = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<Session> session = CreateSession();
    session->m_settings.m_skipTime = 0;  // decode the whole leader
    session->m_run.m_wavPath = "bench.wav";
    WavReader wav;
    wav.OpenMemory(bytes);
    state.ResumeTiming();
    const RunResult result = RunConversionOn(*session, host, wav);
    files = result.m_filesFinished;
    benchmark::DoNotOptimize(session->m_monitor.Data());
  }
  if (files != 1) state.SkipWithError("the recording did not decode to one file");
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
  state.SetLabel(monitor ? "Monitor open" : "Monitor closed");
}
BENCHMARK(BM_Conversion)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavlin
