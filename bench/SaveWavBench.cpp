// How fast a FIAD becomes a recording, and how fast File > Open decides on a
// file. Items of the WAV benchmarks are samples written; the WAV is produced
// into a counting sink (StreamWav) and, once, to disk through SaveWav.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/FiadTestFiles.h"
#include "fiad/FiadList.h"
#include "session/OpenCommand.h"
#include "synth/SaveWav.h"

namespace tavlin {
namespace {

// A plain FIAD of `records` full records.
std::unique_ptr<Fiad> BenchFiad(int records) {
  return std::make_unique<Fiad>(ProgramFiad(
      "BENCH", test::RecordImage(records, [](int i) { return i * 13 + i / kRecordBytes; })));
}

void BM_StreamWav(benchmark::State& state) {
  const int records = static_cast<int>(state.range(0));
  const auto slot = BenchFiad(records);
  const TuningSettings settings;
  int64_t samples = 0;
  for (auto _ : state) {
    samples = 0;
    const Outcome done = StreamWav(settings, *slot, [&samples](std::span<const uint8_t> bytes) {
      samples += static_cast<int64_t>(bytes.size());
    });
    benchmark::DoNotOptimize(done);
  }
  state.SetItemsProcessed(state.iterations() * samples);
}
BENCHMARK(BM_StreamWav)->Arg(8)->Arg(255)->Unit(benchmark::kMillisecond);

void BM_SaveWavToDisk(benchmark::State& state) {
  const auto slot = BenchFiad(255);
  const std::string path =
      (std::filesystem::temp_directory_path() / "tavlin-bench-save.wav").string();
  for (auto _ : state) {
    const Outcome saved = SaveWav(TuningSettings{}, *slot, path);
    if (!saved) state.SkipWithError(saved.Message().c_str());
  }
  state.SetItemsProcessed(state.iterations() * (WavFileLength(255) - kWavHeaderBytes));
  std::remove(path.c_str());
}
BENCHMARK(BM_SaveWavToDisk)->Unit(benchmark::kMillisecond);

// The Open test on a 30-minute recording: only its chunks are read, so the
// time does not grow with the recording.
void BM_TestOpenLongWav(benchmark::State& state) {
  const std::string path =
      (std::filesystem::temp_directory_path() / "tavlin-bench-open.wav").string();
  const int64_t samples = 30 * 60 * 44100;
  {
    const auto slot = BenchFiad(0);
    std::vector<uint8_t> header;
    StreamWav(TuningSettings{}, *slot, [&header](std::span<const uint8_t> bytes) {
      if (header.empty()) header.assign(bytes.begin(), bytes.end());  // the first piece
    });
    for (int i = 0; i < 4; ++i) {
      header[4 + i] = static_cast<uint8_t>((samples + 36) >> (8 * i));
      header[40 + i] = static_cast<uint8_t>(samples >> (8 * i));
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(header.data()), kWavHeaderBytes);
  }
  std::filesystem::resize_file(path, kWavHeaderBytes + samples);
  for (auto _ : state) {
    const OpenResult result = TestOpenFile(path);
    if (result.m_kind != OpenKind::Wav) state.SkipWithError("not taken as a recording");
    benchmark::DoNotOptimize(result.m_seconds);
  }
  std::remove(path.c_str());
}
BENCHMARK(BM_TestOpenLongWav)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tavlin
