// What a live capture costs: a sound card at 48000 Hz, stereo, the tape on
// its left channel, captured with the master written to FLAC and Recover
// reading as the tape plays, the way the window and `tavlin-cli capture` run
// it (the pump on its own thread, a step every 50 ms).
//
//   BM_LiveCaptureRealTime   the card delivers in real time for 15 s; the
//                            counter cpu_percent is the process's CPU time
//                            (user and system) against the wall time, in %
//                            of one core (the target: under 5)
//   BM_CaptureThroughput     the same frames as fast as they can be taken;
//                            cpu_per_tape_second is CPU seconds per second
//                            of tape
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "BenchRecording.h"
#include "core/Host.h"
#include "device/MemorySound.h"
#include "session/CaptureCommand.h"
#include "session/Session.h"

namespace tavlin {
namespace {

constexpr int kCardRate = 48000;
constexpr double kTapeSeconds = 15;

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A tape of two files, drawn at the computer's rate and taken to the card's
// rate by linear interpolation, on the left of two channels.
std::vector<int16_t> CardFrames() {
  const Fiad fiad =
      ProgramFiad("BENCH", test::RecordImage(2, [](int i) { return (i * 13 + i / 64) & 0x7F; }));
  const TapeModel tape = bench::Copies(fiad, 2, TapePauseCells(1.0));
  bench::DrawnTape drawn(tape, tape.Cells() * kCellSamples);
  std::vector<uint8_t> samples(static_cast<size_t>(tape.Cells() * kCellSamples));
  samples.resize(drawn.Read(samples));
  const auto frames = static_cast<size_t>(kTapeSeconds * kCardRate);
  std::vector<int16_t> card(frames * 2);
  for (size_t k = 0; k < frames; ++k) {
    const double at = static_cast<double>(k) * kSampleRate / kCardRate;
    const size_t i = static_cast<size_t>(at);
    double value = 0;
    if (i + 1 < samples.size()) {
      const double f = at - static_cast<double>(i);
      value = (1 - f) * (samples[i] - 128) + f * (samples[i + 1] - 128);
    }
    card[2 * k] = static_cast<int16_t>(value * 200);
    card[2 * k + 1] = static_cast<int16_t>((k % 97) - 48);  // a little hiss
  }
  return card;
}

void RunCapture(benchmark::State& state, double pace) {
  const std::vector<int16_t> frames = CardFrames();
  const std::filesystem::path master =
      std::filesystem::temp_directory_path() /
      ("tavlin-capture-bench-" + std::to_string(::getpid()) + ".flac");
  double cpu = 0;
  double wall = 0;
  double tape = 0;
  for (auto _ : state) {
    MemoryCaptureScript script;
    script.m_format = {kCardRate, 2};
    script.m_frames = frames;
    script.m_pace = pace;
    script.m_pieces = {960};  // 20 ms, as a sound server hands them over
    MemoryCapture stream("card", script);
    const std::unique_ptr<Session> session = CreateSession();
    Host host;
    CaptureOptions options;
    options.m_masterPath = master.string();
    options.m_replaceMaster = true;
    options.m_maxSeconds = kTapeSeconds;
    options.m_silenceSeconds = 0;
    CaptureRun run(*session, host, stream, options);
    const double cpuFrom = CpuSeconds();
    const auto wallFrom = std::chrono::steady_clock::now();
    if (!run.Begin()) {
      state.SkipWithError("the capture did not begin");
      break;
    }
    while (run.Step()) {
      if (pace > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const CaptureResult& result = run.Finish();
    cpu += CpuSeconds() - cpuFrom;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallFrom).count();
    tape += result.m_seconds;
    if (result.m_files.size() != 2) state.SkipWithError("the capture did not find both files");
  }
  std::filesystem::remove(master);
  state.counters["cpu_percent"] = wall > 0 ? 100 * cpu / wall : 0;
  state.counters["cpu_per_tape_second"] = tape > 0 ? cpu / tape : 0;
}

void BM_LiveCaptureRealTime(benchmark::State& state) {
  RunCapture(state, 1);
}
BENCHMARK(BM_LiveCaptureRealTime)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_CaptureThroughput(benchmark::State& state) {
  RunCapture(state, 0);
}
BENCHMARK(BM_CaptureThroughput)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tavlin
