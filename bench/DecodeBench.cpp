// How fast a long tape converts, and that memory does not grow with it: a
// recording of 10 and of 30 minutes (a tape of files of 200 records one after
// the other, written by the core's WAV writer into a temporary file) is converted
// from disk through the buffered reader. Items are samples; BM_ConvertPeakMemory
// reports the peak resident size of one conversion, in a process of its own.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchRecording.h"
#include "PeakMemory.h"
#include "core/FiadTestFiles.h"
#include "core/Host.h"
#include "session/Conversion.h"
#include "session/Session.h"
#include "synth/SaveWav.h"

namespace tavlin {
namespace {

constexpr int kRecords = 200;  // about three minutes of tape per file

Fiad BenchFiad() {
  return ProgramFiad("BENCH", test::RecordImage(kRecords, [](int i) { return i * 13 + i / 64; }));
}

// Writes files of kRecords records one after the other until the recording
// lasts `minutes`; returns the number of files, 0 on failure.
int WriteRecording(const std::string& path, int minutes) {
  const Fiad slot = BenchFiad();
  const int64_t wanted = int64_t{minutes} * 60 * kSampleRate;
  const int64_t fileSamples = TapeFileOf(slot).Cells() * kCellSamples;
  const int files = static_cast<int>((wanted + fileSamples - 1) / fileSamples);
  return bench::WriteTapeWav(bench::Copies(slot, files), path) ? files : 0;
}

// The timed runs, or (`peak`) one run in a process of its own for its peak memory.
void ConvertLongTape(benchmark::State& state, bool peak) {
  const int minutes = static_cast<int>(state.range(0));
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("tavlin_decode_bench_" + std::to_string(minutes) + ".wav"))
                               .string();
  const int files = WriteRecording(path, minutes);
  if (files == 0) {
    state.SkipWithError("the recording could not be written");
    return;
  }
  const int64_t samples = static_cast<int64_t>(std::filesystem::file_size(path));
  Host host;
  int decoded = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<Session> session = CreateSession();
    session->m_run.m_wavPath = path;
    state.ResumeTiming();
    decoded = RunConversion(*session, host).m_filesFinished;
  }
  std::remove(path.c_str());
  if (decoded != files) state.SkipWithError("not every file on the tape was decoded");
  state.SetItemsProcessed(state.iterations() * samples);
  state.counters["files"] = files;
  if (peak) state.counters["peak_rss_MB"] = bench::PeakResidentMB();
}

void BM_ConvertLongTape(benchmark::State& state) {
  ConvertLongTape(state, false);
}
BENCHMARK(BM_ConvertLongTape)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ConvertPeakMemory(benchmark::State& state) {
  ConvertLongTape(state, true);
}
BENCHMARK(BM_ConvertPeakMemory)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace tavlin
