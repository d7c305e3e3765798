// How long the audio layer takes to turn an hour of 16-bit stereo 48 kHz into
// the 8-bit tape image, and how much memory it needs for 10, 30 and 60
// minutes. The recordings are written through libsndfile's virtual I/O into
// memory. Each memory figure is taken in a process of its own (a fork), so no
// run inherits another's high-water mark: the growth during the conversion
// should be the image (44100 bytes a second) and a few fixed buffers.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <vector>

#include "PeakMemory.h"
#include "audio/AudioFile.h"
#include "audio/TapeImage.h"
#include "decode/TapeSignal.h"
#include "support/AudioWriter.h"

namespace tavlin {
namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr int kMinuteFrames = 60 * kRate;
using bench::kMegabyte;

// A minute of something like a tape: bit cells of 1378 per second, a zero one
// half-wave, a one a whole wave, in the left channel; mains hum in the right.
std::vector<float> TapeLikeMinute() {
  std::vector<float> frames(static_cast<size_t>(kMinuteFrames) * kChannels);
  const double cell = kRate / kCellsPerSecond;
  uint32_t bits = 12345;
  double phase = 0.0;
  for (int i = 0; i < kMinuteFrames; ++i) {
    const int index = static_cast<int>(i / cell);
    if (i == 0 || static_cast<int>((i - 1) / cell) != index) bits = bits * 1103515245u + 12345u;
    const double cycles = (bits >> 16) & 1 ? 1.0 : 0.5;
    phase += std::numbers::pi * 2.0 * cycles / cell;
    frames[2 * i] = 0.5f * static_cast<float>(std::sin(phase));
    frames[2 * i + 1] =
        0.2f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 50.0 * i / kRate));
  }
  return frames;
}

// A 16-bit stereo WAV of `minutes` in memory.
std::vector<uint8_t> Recording(int minutes) {
  const std::vector<float> minute = TapeLikeMinute();
  AudioWriter writer;
  const size_t bytes = 1024 + static_cast<size_t>(minutes) * kMinuteFrames * kChannels * 2;
  std::vector<uint8_t> file;
  Outcome done = writer.Open(SF_FORMAT_WAV | SF_FORMAT_PCM_16, kRate, kChannels, bytes);
  for (int m = 0; m < minutes && done; ++m) done = writer.Write(minute);
  if (done) done = writer.Finish(file);
  if (!done) file.clear();
  return file;
}

Outcome Convert(const std::vector<uint8_t>& file, TapeImage& image) {
  AudioFile audio;
  if (Outcome opened = audio.Open(std::make_shared<MemoryByteSource>(file)); !opened) return opened;
  image = BuildTapeImage(audio, {kSampleRate});
  return image.m_outcome;
}

void BM_AudioConvertOneHour(benchmark::State& state) {
  const std::vector<uint8_t> file = Recording(60);
  if (file.empty()) {
    state.SkipWithError("the recording could not be written");
    return;
  }
  for (auto _ : state) {
    TapeImage image;
    const Outcome done = Convert(file, image);
    if (!done) state.SkipWithError(done.Message().c_str());
    benchmark::DoNotOptimize(image.m_bytes.get());
  }
  state.SetItemsProcessed(state.iterations() * 60 * kMinuteFrames);
}

// What the process holds now (bytes).
double CurrentRss() {
  long pages = 0;
  long resident = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm != nullptr) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// In a child process: the recording is made, then converted; what the process
// holds before the conversion and its high-water mark after it come back
// through a pipe. The minute of floats the recording was made from is gone by
// then, so the difference is what the conversion added.
void BM_AudioImagePeakMemory(benchmark::State& state) {
  const int minutes = static_cast<int>(state.range(0));
  std::array<double, 4> figures{};  // input, image, RSS before converting, peak RSS (bytes)
  for (auto _ : state) {
    int channel[2];
    if (pipe(channel) != 0) {
      state.SkipWithError("no pipe");
      return;
    }
    const pid_t child = fork();
    if (child == 0) {
      close(channel[0]);
      std::array<double, 4> out{};
      const std::vector<uint8_t> file = Recording(minutes);
      out[0] = static_cast<double>(file.size());
      out[2] = CurrentRss();
      TapeImage image;
      if (!file.empty() && Convert(file, image)) {
        out[1] = static_cast<double>(image.m_bytes->Length());
      }
      out[3] = bench::PeakResidentMB() * kMegabyte;
      const ssize_t wrote = write(channel[1], out.data(), sizeof(out));
      _exit(wrote == static_cast<ssize_t>(sizeof(out)) ? 0 : 1);
    }
    close(channel[1]);
    const ssize_t got = read(channel[0], figures.data(), sizeof(figures));
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (got != static_cast<ssize_t>(sizeof(figures)) || figures[1] == 0.0) {
      state.SkipWithError("the conversion in the child process failed");
      return;
    }
  }
  state.counters["input_MB"] = figures[0] / kMegabyte;
  state.counters["image_MB"] = figures[1] / kMegabyte;
  state.counters["peak_rss_MB"] = figures[3] / kMegabyte;
  state.counters["growth_MB"] = (figures[3] - figures[2]) / kMegabyte;
}

// The memory runs come first, while this process is still small.
BENCHMARK(BM_AudioImagePeakMemory)
    ->Arg(10)
    ->Arg(30)
    ->Arg(60)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_AudioConvertOneHour)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace tavlin
