// How fast Recover reads a long tape, against Start on the same recording,
// and that its memory does not grow with the recording. The recording is
// files of 200 records one after the other (about three minutes each),
// written by the core's WAV writer, 44100 Hz.
//
//   BM_RecoverLongTape/30   Recover over 30 minutes held in memory as floats
//   BM_StartLongTape/30     Start over the same 30 minutes, from a WAV file
//   BM_RecoverPeakMemory/N  Recover over N minutes made as they are read (one
//                           file's recording held and played again), with
//                           the peak resident size: run /10 and /30 each in
//                           its own process (--benchmark_filter) to compare.
// Items are samples.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "audio/SampleSource.h"
#include "core/Host.h"
#include "session/Session.h"
#include "session/Conversion.h"
#include "recover/Recover.h"
#include "synth/SaveWav.h"

namespace tavlin {
namespace {

constexpr int kRecords = 200;
constexpr int64_t kRate = kSampleRate;

long PeakResidentKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;  // kilobytes on Linux
}

FiadSlot BenchFiad() {
  FiadSlot slot;
  const char name[] = "BENCH     ";
  for (int i = 0; i < 10; ++i) slot.m_entries[1 + i] = name[i];
  const int dataBytes = kRecords * kRecordBytes;
  slot.m_entries[1 + 12] = 1;
  slot.m_entries[1 + 15] = dataBytes / 256;
  for (int i = 0; i < dataBytes; ++i) slot.m_entries[129 + i] = (i * 13 + i / 64) & 0xFF;
  slot.m_entries[0] = kRecords;
  slot.m_used = true;
  return slot;
}

// One file's recording: 8-bit samples, without the WAV header, and a second
// of silence after it.
const std::vector<uint8_t>& OneFile() {
  static const std::vector<uint8_t> samples = [] {
    std::vector<uint8_t> out;
    bool header = true;
    const Outcome done =
        StreamWav(TuningSettings{}, BenchFiad(), [&](std::span<const uint8_t> bytes) {
          if (header) {
            bytes = bytes.subspan(std::min<size_t>(kWavHeaderBytes, bytes.size()));
            header = false;
          }
          out.insert(out.end(), bytes.begin(), bytes.end());
        });
    if (!done) out.clear();
    out.insert(out.end(), kRate, static_cast<uint8_t>(kCentreLevel));
    return out;
  }();
  return samples;
}

float Level(uint8_t sample) {
  return static_cast<float>(sample - kCentreLevel) / static_cast<float>(kCentreLevel);
}

int64_t Samples(int minutes) {
  return minutes * 60 * kRate;
}

// The files one after the other for `minutes`, made as they are read.
class RepeatedTape final : public SampleSource {
 public:
  explicit RepeatedTape(int minutes) : m_length(Samples(minutes)) {}
  double SampleRate() const override { return kRate; }
  int64_t Length() const override { return m_length; }
  size_t Read(std::span<float> out) override {
    const std::vector<uint8_t>& file = OneFile();
    size_t n = 0;
    while (n < out.size() && m_at < m_length) {
      out[n++] = Level(file[static_cast<size_t>(m_at % static_cast<int64_t>(file.size()))]);
      ++m_at;
    }
    return n;
  }

 private:
  int64_t m_length;
  int64_t m_at = 0;
};

int RecordsGood(const RecoveredTape& tape) {
  int good = 0;
  for (const RecoveredFile& file : tape.m_files) good += file.OkCount();
  return good;
}

int CompleteFiles(int minutes) {
  return static_cast<int>(Samples(minutes) / static_cast<int64_t>(OneFile().size()));
}

void BM_RecoverLongTape(benchmark::State& state) {
  const int minutes = static_cast<int>(state.range(0));
  if (OneFile().empty()) {
    state.SkipWithError("the recording could not be made");
    return;
  }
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
}
BENCHMARK(BM_RecoverLongTape)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StartLongTape(benchmark::State& state) {
  const int minutes = static_cast<int>(state.range(0));
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("tavlin_recover_bench_" + std::to_string(minutes) + ".wav"))
                               .string();
  {
    // The same samples, behind the header of the first file.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    bool ok = file != nullptr && !OneFile().empty();
    if (ok) {
      std::vector<uint8_t> header;
      StreamWav(TuningSettings{}, BenchFiad(), [&](std::span<const uint8_t> bytes) {
        if (header.size() < kWavHeaderBytes) {
          header.insert(
              header.end(), bytes.begin(),
              bytes.begin() + std::min<size_t>(kWavHeaderBytes - header.size(), bytes.size()));
        }
      });
      const uint32_t data = static_cast<uint32_t>(Samples(minutes));
      for (int i = 0; i < 4; ++i) {
        header[4 + i] = static_cast<uint8_t>((data + 36) >> (8 * i));
        header[40 + i] = static_cast<uint8_t>(data >> (8 * i));
      }
      ok = std::fwrite(header.data(), 1, header.size(), file) == header.size();
      const std::vector<uint8_t>& one = OneFile();
      for (int64_t left = Samples(minutes); ok && left > 0;) {
        const size_t n =
            static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(one.size())));
        ok = std::fwrite(one.data(), 1, n, file) == n;
        left -= static_cast<int64_t>(n);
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

void BM_RecoverPeakMemory(benchmark::State& state) {
  const int minutes = static_cast<int>(state.range(0));
  if (OneFile().empty()) {
    state.SkipWithError("the recording could not be made");
    return;
  }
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
  state.counters["peak_rss_kb"] = static_cast<double>(PeakResidentKb());
}
BENCHMARK(BM_RecoverPeakMemory)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace tavlin
