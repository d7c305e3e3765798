// Tapes as files: how fast a FIAD becomes a TZX, a CSW or a recording for
// another player, how fast Start's image is drawn from a tape file, and the
// peak memory of writing a half-hour tape as TZX and as CSW (the writers
// stream: the peak must not grow with the tape). Items are the tape's cells.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "PeakMemory.h"
#include "core/FiadTestFiles.h"
#include "tapefile/Csw.h"
#include "tapefile/PulseSignal.h"
#include "tapefile/TapeWriter.h"
#include "tapefile/Tzx.h"

namespace tavlin {
namespace {

// A tape of `files` FIADs of 255 full records, 5 s apart (about 3.7 minutes a file).
TapeModel BenchTape(int files, std::vector<Fiad>& fiads) {
  for (int f = 0; f < files; ++f) {
    fiads.push_back(ProgramFiad("BENCH", test::RecordImage(kMaxTapeRecords, [f](int i) {
                                  return i * 13 + f + i / kRecordBytes;
                                })));
  }
  TapeModel tape;
  TapeOfFiads(fiads, kDefaultTapeGapSeconds, tape);
  return tape;
}

void BM_WriteTape(benchmark::State& state) {
  std::vector<Fiad> fiads;
  const TapeModel tape = BenchTape(1, fiads);
  TapeOutput output;
  output.m_format = static_cast<TapeFormat>(state.range(0));
  if (output.m_format == TapeFormat::Flac) output.m_bits = 16;
  if (state.range(1) != 0) output.m_rate = static_cast<int>(state.range(1));
  int64_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    const Outcome written = WriteTape(tape, fiads, output, TuningSettings{},
                                      [&bytes](std::span<const uint8_t> b) { bytes += b.size(); });
    if (!written) state.SkipWithError(written.Message().c_str());
  }
  state.SetItemsProcessed(state.iterations() * tape.Cells());
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WriteTape)
    ->Args({static_cast<int>(TapeFormat::Tzx), 0})
    ->Args({static_cast<int>(TapeFormat::Csw), 0})
    ->Args({static_cast<int>(TapeFormat::Flac), 48000})
    ->Args({static_cast<int>(TapeFormat::Wav), 96000})
    ->Unit(benchmark::kMillisecond);

// Start's image of a TZX of one 255-record file: libspectrum's pulses, the
// leaders found, the half-waves drawn.
void BM_TzxImage(benchmark::State& state) {
  std::vector<Fiad> fiads;
  const TapeModel tape = BenchTape(1, fiads);
  std::vector<uint8_t> tzx;
  WriteTzx(tape, {},
           [&tzx](std::span<const uint8_t> b) { tzx.insert(tzx.end(), b.begin(), b.end()); });
  for (auto _ : state) {
    std::unique_ptr<TzxPulses> pulses;
    if (!TzxPulses::Open(tzx, pulses)) state.SkipWithError("the TZX does not open");
    const TapeImage image = BuildPulseImage(*pulses);
    if (!image.m_outcome) state.SkipWithError(image.m_outcome.Message().c_str());
  }
  state.SetItemsProcessed(state.iterations() * tape.Cells());
}
BENCHMARK(BM_TzxImage)->Unit(benchmark::kMillisecond);

// A tape of eight such files (30 minutes) written as TZX and as CSW into a
// counting sink: the peak stays that of one file's model.
void BM_HalfHourTapeFilePeakMemory(benchmark::State& state) {
  std::vector<Fiad> fiads;
  const TapeModel tape = BenchTape(8, fiads);
  for (auto _ : state) {
    int64_t bytes = 0;
    const ByteSink count = [&bytes](std::span<const uint8_t> b) { bytes += b.size(); };
    WriteTzx(tape, {}, count);
    if (!WriteTapeCsw(tape, CswOptions{}, count)) state.SkipWithError("CSW not written");
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["peak_MB"] = bench::PeakResidentMB();
}
BENCHMARK(BM_HalfHourTapeFilePeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavlin
