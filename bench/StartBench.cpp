// How fast Start converts a long tape on one thread: the 31-minute recording
// of BenchRecording.h, held in memory and read from a file whose pages are in
// the page cache. Items are samples: items_per_second is the rate. The
// "single samples" variant takes every sample on its own, as the walk does
// without its stretches, for comparison in the same run.
#include <benchmark/benchmark.h>

#include <memory>

#include "BenchRecording.h"
#include "core/Host.h"
#include "decode/WavReader.h"
#include "session/Conversion.h"
#include "session/Session.h"

namespace tavlin {
namespace {

// Ten files: anything else means the run went wrong.
void Check(benchmark::State& state, int files) {
  if (files != bench::kTapeCopies) state.SkipWithError("not every file on the tape was decoded");
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(bench::ProgramTape().size()));
}

void BM_StartInMemory(benchmark::State& state) {
  const std::vector<uint8_t>& tape = bench::ProgramTape();
  if (tape.empty()) {
    state.SkipWithError("the recording could not be made");
    return;
  }
  const bool stretches = state.range(0) != 0;
  Host host;
  int files = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::unique_ptr<Session> session = CreateSession();
    session->m_run.m_wavPath = "bench.wav";
    WavReader wav;
    wav.OpenMemory(tape);
    ConversionRun run(*session, host, wav);
    run.UseStretches(stretches);
    state.ResumeTiming();
    files = run.Run().m_filesFinished;
  }
  Check(state, files);
  state.SetLabel(stretches ? "stretches" : "single samples");
}
BENCHMARK(BM_StartInMemory)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StartFromFile(benchmark::State& state) {
  if (!bench::WriteProgramTapeFile()) {
    state.SkipWithError("the recording could not be written");
    return;
  }
  Host host;
  int files = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::unique_ptr<Session> session = CreateSession();
    session->m_run.m_wavPath = bench::ProgramTapePath();
    state.ResumeTiming();
    files = RunConversion(*session, host).m_filesFinished;
  }
  Check(state, files);
}
BENCHMARK(BM_StartFromFile)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace tavlin
