// How fast a long tape converts, and that memory does not grow with it: a
// recording of 10 and of 30 minutes (files of 200 records one after the
// other, written by the core's WAV writer into a temporary file) is converted
// from disk through the buffered reader. Items are samples; the peak resident
// size is reported beside them.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "core/Host.h"
#include "session/Session.h"
#include "session/Conversion.h"
#include "synth/SaveWav.h"

namespace tavlin {
namespace {

constexpr int kRecords = 200;  // about three minutes of tape per file
constexpr int64_t kSampleRate = 44100;

long PeakResidentKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;  // kilobytes on Linux
}

FiadSlot BenchFiad() {
  FiadSlot slot;
  const char name[] = "BENCH     ";
  for (int i = 0; i < 10; ++i) slot.m_entries[1 + i] = name[i];
  const int dataBytes = kRecords * 64;
  slot.m_entries[1 + 12] = 1;
  slot.m_entries[1 + 15] = dataBytes / 256;
  slot.m_entries[1 + 16] = 0;
  for (int i = 0; i < dataBytes; ++i) slot.m_entries[129 + i] = (i * 13 + i / 64) & 0xFF;
  slot.m_entries[0] = kRecords;
  slot.m_used = true;
  return slot;
}

// Writes files of kRecords records one after the other until the recording
// lasts `minutes`; returns the number of files, 0 on failure.
int WriteRecording(const std::string& path, int minutes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  const FiadSlot slot = BenchFiad();
  const int64_t wanted = minutes * 60 * kSampleRate;
  int64_t written = 0;
  int files = 0;
  bool ok = true;
  while (ok && written < wanted) {
    bool header = files > 0;  // only the first file keeps its WAV header
    const Outcome done = StreamWav(TuningSettings{}, slot, [&](std::span<const uint8_t> bytes) {
      if (header) {  // the header comes as the first piece or within it
        const size_t skip = std::min<size_t>(kWavHeaderBytes, bytes.size());
        bytes = bytes.subspan(skip);
        header = false;
      }
      ok = ok && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
      written += static_cast<int64_t>(bytes.size());
    });
    ok = ok && done.IsOk();
    ++files;
  }
  ok = std::fclose(file) == 0 && ok;
  return ok ? files : 0;
}

void BM_ConvertLongTape(benchmark::State& state) {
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
  state.counters["peak_rss_kb"] = static_cast<double>(PeakResidentKb());
}
BENCHMARK(BM_ConvertLongTape)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace tavlin
