// How fast Recover reads a long tape, against Start on the same recording,
// and that its memory does not grow with the recording. The recording is
// a tape of files of 200 records a second apart (about three minutes each),
// drawn by the core's WAV writer, 44100 Hz.
//
//   BM_RecoverLongTape/30   Recover over 30 minutes held in memory as floats
//   BM_StartLongTape/30     Start over the same 30 minutes, from a WAV file
//   BM_RecoverShortFile     Recover over one short file (a program of 4
//                           records, 8 seconds), as scripts run it over
//                           thousands: the per-file set-up shows here
//   BM_RecoverPeakMemory/N  Recover over N minutes drawn as they are read
//                           (nothing of the recording held), with
//                           the peak resident size (each in a process of its
//                           own, see BenchMain.cpp).
// Items are samples.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "BenchRecording.h"
#include "PeakMemory.h"
#include "audio/SampleSource.h"
#include "core/FiadTestFiles.h"
#include "core/Host.h"
#include "recover/Recover.h"
#include "session/Conversion.h"
#include "session/Session.h"
#include "support/MemorySampleSource.h"
#include "synth/SaveWav.h"

namespace tavlin {
namespace {

constexpr int kRecords = 200;
constexpr int64_t kRate = kSampleRate;

Fiad BenchFiad() {
  return ProgramFiad("BENCH", test::RecordImage(kRecords, [](int i) { return i * 13 + i / 64; }));
}

float Level(uint8_t sample) {
  return static_cast<float>(sample - kCentreLevel) / static_cast<float>(kCentreLevel);
}

int64_t Samples(int minutes) {
  return minutes * 60 * kRate;
}

// Samples from one file's leader to the next's: the file and a second of silence.
int64_t FileAndPauseSamples() {
  return (TapeFileOf(BenchFiad()).Cells() + TapePauseCells(1.0)) * kCellSamples;
}

int CompleteFiles(int minutes) {
  return static_cast<int>(Samples(minutes) / FileAndPauseSamples());
}

// The tape: the files a second apart, one more than `minutes` holds whole.
TapeModel Tape(int minutes) {
  return bench::Copies(BenchFiad(), CompleteFiles(minutes) + 1, TapePauseCells(1.0));
}

// The tape's first `minutes`, drawn as they are read.
class RepeatedTape final : public SampleSource {
 public:
  explicit RepeatedTape(int minutes)
      : m_tape(Tape(minutes)), m_drawn(m_tape, Samples(minutes)), m_length(Samples(minutes)) {}
  double SampleRate() const override { return kRate; }
  int64_t Length() const override { return m_length; }
  size_t Read(std::span<float> out) override {
    size_t n = 0;
    while (n < out.size()) {
      const size_t got = m_drawn.Read(
          std::span<uint8_t>(m_bytes.data(), std::min(m_bytes.size(), out.size() - n)));
      if (got == 0) break;
      for (size_t i = 0; i < got; ++i) out[n++] = Level(m_bytes[i]);
    }
    return n;
  }

 private:
  TapeModel m_tape;
  bench::DrawnTape m_drawn;
  int64_t m_length;
  std::array<uint8_t, 4096> m_bytes{};
};

int RecordsGood(const RecoveredTape& tape) {
  int good = 0;
  for (const RecoveredFile& file : tape.m_files) good += file.OkCount();
  return good;
}

void BM_RecoverLongTape(benchmark::State& state) {
  const int minutes = static_cast<int>(state.range(0));
  std::vector<float> recording(static_cast<size_t>(Samples(minutes)));
  RepeatedTape tape(minutes);
  tape.Read(recording);
  RecoveredTape found;
  for (auto _ : state) {
    MemorySampleSource source(recording, kRate);
    RecoverTape(source, found);
    benchmark::DoNotOptimize(found.m_files.data());
  }
  if (static_cast<int>(found.m_files.size()) < CompleteFiles(minutes) ||
      RecordsGood(found) < CompleteFiles(minutes) * kRecords) {
    state.SkipWithError("not every record on the tape was recovered");
  }
  state.SetItemsProcessed(state.iterations() * Samples(minutes));
  state.counters["files"] = static_cast<double>(found.m_files.size());
  state.counters["good_records"] = RecordsGood(found);
  double equalised = 0;
  for (const RecoveredFile& file : found.m_files) equalised += file.m_equaliser > 0;
  state.counters["equalised_files"] = equalised;
}
BENCHMARK(BM_RecoverLongTape)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StartLongTape(benchmark::State& state) {
  const int minutes = static_cast<int>(state.range(0));
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("tavlin_recover_bench_" + std::to_string(minutes) + ".wav"))
                               .string();
  {
    // The same samples, behind a header that gives their number.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    bool ok = file != nullptr;
    if (ok) {
      const auto header = Pcm8MonoWavHeader(kRate, static_cast<uint32_t>(Samples(minutes)));
      ok = std::fwrite(header.data(), 1, header.size(), file) == header.size();
      TapeModel tape = Tape(minutes);
      bench::DrawnTape drawn(tape, Samples(minutes));
      std::array<uint8_t, 65536> bytes;
      while (const size_t n = ok ? drawn.Read(bytes) : 0) {
        ok = std::fwrite(bytes.data(), 1, n, file) == n;
      }
    }
    if (file != nullptr) ok = std::fclose(file) == 0 && ok;
    if (!ok) {
      state.SkipWithError("the recording could not be written");
      return;
    }
  }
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
  if (decoded < CompleteFiles(minutes)) state.SkipWithError("not every file was decoded");
  state.SetItemsProcessed(state.iterations() * Samples(minutes));
  state.counters["files"] = decoded;
}
BENCHMARK(BM_StartLongTape)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RecoverShortFile(benchmark::State& state) {
  constexpr int kShortRecords = 4;
  const Fiad fiad =
      ProgramFiad("SHORT", test::RecordImage(kShortRecords, [](int i) { return i * 13 + i / 64; }));
  TapeModel tape = bench::Copies(fiad, 1, TapePauseCells(0.5));
  const int64_t length = (TapeFileOf(fiad).Cells() + TapePauseCells(0.5)) * kCellSamples;
  bench::DrawnTape drawn(tape, length);
  std::vector<float> recording;
  std::array<uint8_t, 4096> bytes{};
  while (const size_t n = drawn.Read(bytes)) {
    for (size_t i = 0; i < n; ++i) recording.push_back(Level(bytes[i]));
  }
  RecoveredTape found;
  for (auto _ : state) {
    MemorySampleSource source(recording, kRate);
    RecoverTape(source, found);
    benchmark::DoNotOptimize(found.m_files.data());
  }
  if (RecordsGood(found) < kShortRecords) state.SkipWithError("a record was not recovered");
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(recording.size()));
  state.counters["seconds"] = static_cast<double>(recording.size()) / kRate;
}
BENCHMARK(BM_RecoverShortFile)->Unit(benchmark::kMicrosecond);

void BM_RecoverPeakMemory(benchmark::State& state) {
  const int minutes = static_cast<int>(state.range(0));
  RecoveredTape found;
  for (auto _ : state) {
    RepeatedTape tape(minutes);
    RecoverTape(tape, found);
  }
  if (RecordsGood(found) < CompleteFiles(minutes) * kRecords) {
    state.SkipWithError("not every record on the tape was recovered");
  }
  state.SetItemsProcessed(state.iterations() * Samples(minutes));
  state.counters["files"] = static_cast<double>(found.m_files.size());
  state.counters["peak_rss_MB"] = bench::PeakResidentMB();
}
BENCHMARK(BM_RecoverPeakMemory)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace tavlin
