// What the command line costs as a user runs it: `tavlin-cli decode` (Start
// from the command line: Open, conversion of another format, the run, the
// FIADs written) and `tavlin-cli convert`, each in a fresh process, on long
// recordings of one tape in several forms: 8-bit and 16-bit 44100 Hz mono
// WAV, and 48 kHz stereo FLAC of 31 minutes and of two hours. Each run is
// its own process (posix_spawn of the real program), so its CPU time and its
// peak resident size are its own, never a high-water mark left by another
// benchmark. Also: what libsndfile alone takes to decode the FLAC, and the
// cost of one small recording, run a thousand times.
//
// The recordings are made once into TAVLIN_BENCH_DATA_DIR (else a folder in
// the run's temporary folder, made again every run) and kept there. The
// benchmarks that report a peak are named "PeakMemory", so that the harness
// runs each in a process of its own: the program they start inherits no
// high-water mark from the harness. TAVLIN_BENCH_CLI names another tavlin-cli
// to measure (an older build, for comparison).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sndfile.h>
#include <soxr.h>
#include <spawn.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "BenchRecording.h"
#include "Cli.h"
#include "decode/TapeSignal.h"
#include "fiad/FiadList.h"
#include "support/ChildProcess.h"
#include "synth/SaveWav.h"

namespace tavlin {
namespace {

namespace fs = std::filesystem;

constexpr double kMegabyte = 1024.0 * 1024.0;
constexpr int kFlacRate = 48000;
constexpr int kSmallRecordings = 50;  // different small recordings, each run kSmallRounds times
constexpr int kSmallRounds = 20;

fs::path DataFolder() {
  const char* given = std::getenv("TAVLIN_BENCH_DATA_DIR");
  const fs::path folder = given != nullptr && *given != '\0'
                              ? fs::path(given)
                              : fs::temp_directory_path() / "tavlin-bench-data";
  std::error_code ec;
  fs::create_directories(folder, ec);
  return folder;
}

std::string CliPath() {
  const char* given = std::getenv("TAVLIN_BENCH_CLI");
  return given != nullptr && *given != '\0' ? given : TAVLIN_CLI_PATH;
}

// The tape of BenchRecording.h as floats at `level` of full scale.
std::vector<float> TapeFloats(float level) {
  const std::vector<uint8_t>& tape = bench::ProgramTape();
  std::vector<float> samples;
  samples.reserve(tape.size() - kWavHeaderBytes);
  for (size_t i = kWavHeaderBytes; i < tape.size(); ++i) {
    samples.push_back(level * static_cast<float>(tape[i] - 128) / 128.0f);
  }
  return samples;
}

bool WriteFrames(const fs::path& path, int format, int rate, int channels,
                 const std::vector<float>& frames, int copies) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) return false;
  const sf_count_t count = static_cast<sf_count_t>(frames.size()) / channels;
  bool ok = true;
  for (int c = 0; c < copies && ok; ++c) ok = sf_writef_float(file, frames.data(), count) == count;
  return sf_close(file) == 0 && ok;
}

// The recordings, made when missing: the 31-minute tape as it is, at 16 bits,
// and at 48 kHz in two channels (the tape on the left, on the right at half
// its level over mains hum), once and four times over (2 hours 4 minutes).
struct Recordings {
  fs::path m_eightBit;
  fs::path m_sixteenBit;
  fs::path m_flac31;
  fs::path m_flac124;
  std::vector<fs::path> m_small;
  bool m_ok = false;
};

// The 8-bit file is the tape's own bytes; the 16-bit one holds them as its
// high bytes, so both are read as the same image. The FLAC carries the tape
// at 90 % of full scale.
bool MakeLongRecordings(const Recordings& r) {
  const std::vector<uint8_t>& tape = bench::ProgramTape();
  std::FILE* eight = std::fopen(r.m_eightBit.c_str(), "wb");
  bool ok = eight != nullptr && std::fwrite(tape.data(), 1, tape.size(), eight) == tape.size();
  if (eight != nullptr) ok = std::fclose(eight) == 0 && ok;
  std::vector<int16_t> high16;
  for (size_t i = kWavHeaderBytes; i < tape.size(); ++i) {
    high16.push_back(static_cast<int16_t>((tape[i] - 128) * 256));
  }
  SF_INFO info{};
  info.samplerate = kSampleRate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* sixteen = ok ? sf_open(r.m_sixteenBit.c_str(), SFM_WRITE, &info) : nullptr;
  ok = sixteen != nullptr &&
       sf_writef_short(sixteen, high16.data(), static_cast<sf_count_t>(high16.size())) ==
           static_cast<sf_count_t>(high16.size());
  if (sixteen != nullptr) ok = sf_close(sixteen) == 0 && ok;
  const std::vector<float> level = TapeFloats(0.9f);
  std::vector<float> high(static_cast<size_t>(std::ceil(level.size() * 48000.0 / 44100.0)) + 64);
  size_t made = 0;
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  ok = ok && soxr_oneshot(kSampleRate, kFlacRate, 1, level.data(), level.size(), nullptr,
                          high.data(), high.size(), &made, nullptr, &quality, nullptr) == nullptr;
  std::vector<float> stereo(2 * made);
  for (size_t i = 0; i < made; ++i) {
    stereo[2 * i] = high[i];
    stereo[2 * i + 1] =
        0.5f * high[i] +
        0.2f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 50.0 * i / kFlacRate));
  }
  const int flac = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  ok = ok && WriteFrames(r.m_flac31, flac, kFlacRate, 2, stereo, 1);
  return ok && WriteFrames(r.m_flac124, flac, kFlacRate, 2, stereo, 4);
}

const Recordings& Made() {
  static const Recordings made = [] {
    Recordings r;
    const fs::path folder = DataFolder();
    r.m_eightBit = folder / "tape-31min-8bit.wav";
    r.m_sixteenBit = folder / "tape-31min-16bit.wav";
    r.m_flac31 = folder / "tape-31min-48k-stereo.flac";
    r.m_flac124 = folder / "tape-124min-48k-stereo.flac";
    // Made in a process of its own: this one stays small, so that the
    // processes it starts inherit no high-water mark from it.
    bool ok = fs::exists(r.m_eightBit) && fs::exists(r.m_sixteenBit) && fs::exists(r.m_flac31) &&
              fs::exists(r.m_flac124);
    if (!ok) {
      const pid_t maker = fork();
      if (maker == 0) _exit(MakeLongRecordings(r) ? 0 : 1);
      int status = 0;
      ok = maker > 0 && waitpid(maker, &status, 0) == maker && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
    }
    // Small recordings of one file of 2 records: about 7 seconds each, as a
    // script meets them by the thousand.
    for (int i = 0; i < kSmallRecordings && ok; ++i) {
      const fs::path path = folder / ("small-" + std::to_string(i) + ".wav");
      r.m_small.push_back(path);
      if (fs::exists(path)) continue;
      const Fiad program =
          ProgramFiad("SMALL" + std::to_string(i),
                      test::RecordImage(2, [](int b) { return b * 13 + b / kRecordBytes; }));
      std::vector<uint8_t> bytes;
      ok = StreamWav(TuningSettings{}, program, [&bytes](std::span<const uint8_t> piece) {
             bytes.insert(bytes.end(), piece.begin(), piece.end());
           }).IsOk();
      // A second of silence before the leader and after the file.
      std::vector<uint8_t> file(bytes.begin(), bytes.begin() + kWavHeaderBytes);
      file.insert(file.end(), kSampleRate, 128);
      file.insert(file.end(), bytes.begin() + kWavHeaderBytes, bytes.end());
      file.insert(file.end(), kSampleRate, 128);
      const auto header = Pcm8MonoWavHeader(kSampleRate, file.size() - kWavHeaderBytes);
      std::copy(header.begin(), header.end(), file.begin());
      std::FILE* out = std::fopen(path.c_str(), "wb");
      ok = out != nullptr && std::fwrite(file.data(), 1, file.size(), out) == file.size();
      if (out != nullptr) ok = std::fclose(out) == 0 && ok;
    }
    r.m_ok = ok;
    return r;
  }();
  return made;
}

double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// The command line in a process of its own, its output to /dev/null.
test::ChildRun RunCommand(std::vector<std::string> args) {
  args.insert(args.begin(), CliPath());
  return test::RunChild(args);
}

const fs::path& PathOf(int which) {
  const Recordings& r = Made();
  switch (which) {
    case 0:
      return r.m_eightBit;
    case 1:
      return r.m_sixteenBit;
    case 2:
      return r.m_flac31;
    default:
      return r.m_flac124;
  }
}

const char* const kLabels[] = {"31 min 8-bit 44.1 kHz mono WAV", "31 min 16-bit 44.1 kHz mono WAV",
                               "31 min 48 kHz stereo FLAC", "124 min 48 kHz stereo FLAC"};

// Samples of the tape image a recording is read as (one 44100 Hz byte each).
double ImageSamples(int which) {
  std::error_code ec;
  const double tape = static_cast<double>(fs::file_size(Made().m_eightBit, ec)) - kWavHeaderBytes;
  return which == 3 ? 4.0 * tape : tape;
}

void Report(benchmark::State& state, const test::ChildRun& cost, int which) {
  state.SetLabel(kLabels[which]);
  state.counters["cpu_s"] = cost.m_cpuSeconds;
  state.counters["peak_MB"] = cost.m_peakBytes / kMegabyte;
  state.counters["Msamples_per_cpu_s"] = ImageSamples(which) / cost.m_cpuSeconds / 1e6;
}

// decode RECORDING -o DIR: Start, from the command line.
void BM_CliDecodePeakMemory(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  if (!Made().m_ok) {
    state.SkipWithError("the recordings could not be made");
    return;
  }
  const fs::path out = DataFolder() / ("decoded-" + std::to_string(which));
  test::ChildRun cost;
  for (auto _ : state) {
    cost = RunCommand({"decode", PathOf(which).string(), "-o", out.string(), "--overwrite"});
  }
  int files = 0;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(out, ec)) files += entry.is_regular_file();
  fs::remove_all(out, ec);
  // The two hours hold 40 files; a FIAD list of 32 leaves 8 out (exit 1).
  const int expected = which == 3 ? 4 * bench::kTapeCopies : bench::kTapeCopies;
  const bool listFull = files == kFiadCapacity && expected > kFiadCapacity;
  if (!cost.m_exited || cost.m_status != (listFull ? 1 : 0) || (files != expected && !listFull)) {
    state.SkipWithError(("decode ended with " + std::to_string(cost.m_status) + " and " +
                         std::to_string(files) + " files")
                            .c_str());
  }
  Report(state, cost, which);
}
BENCHMARK(BM_CliDecodePeakMemory)->DenseRange(0, 3)->Iterations(1)->Unit(benchmark::kSecond);

// convert RECORDING -o OUT.wav: the tape image written as a file.
void BM_CliConvertPeakMemory(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  if (!Made().m_ok) {
    state.SkipWithError("the recordings could not be made");
    return;
  }
  const fs::path out = DataFolder() / ("converted-" + std::to_string(which) + ".wav");
  test::ChildRun cost;
  for (auto _ : state) {
    cost = RunCommand({"convert", PathOf(which).string(), "-o", out.string(), "--overwrite"});
    if (!cost.m_exited || cost.m_status != 0) state.SkipWithError("convert failed");
  }
  std::error_code ec;
  const auto size = fs::file_size(out, ec);
  fs::remove(out, ec);
  // Four copies of a recording at 48 kHz may round to a sample less or more.
  if (std::abs(static_cast<double>(size) - kWavHeaderBytes - ImageSamples(which)) > 4) {
    state.SkipWithError("the converted file is not the tape image");
  }
  Report(state, cost, which);
}
BENCHMARK(BM_CliConvertPeakMemory)->DenseRange(1, 3)->Iterations(1)->Unit(benchmark::kSecond);

// libsndfile alone over the FLAC, to floats: the decoder's own cost, against
// which a FLAC's Start and convert are weighed.
void BM_FlacDecoderAlone(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  if (!Made().m_ok) {
    state.SkipWithError("the recordings could not be made");
    return;
  }
  double cpu = 0;
  for (auto _ : state) {
    rusage before{};
    getrusage(RUSAGE_THREAD, &before);
    SF_INFO info{};
    SNDFILE* file = sf_open(PathOf(which).c_str(), SFM_READ, &info);
    if (file == nullptr) {
      state.SkipWithError("the FLAC cannot be opened");
      return;
    }
    std::vector<float> block(4096 * static_cast<size_t>(info.channels));
    double sum = 0;
    while (true) {
      const sf_count_t got = sf_readf_float(file, block.data(), 4096);
      if (got <= 0) break;
      sum += block[0];
    }
    sf_close(file);
    benchmark::DoNotOptimize(sum);
    rusage after{};
    getrusage(RUSAGE_THREAD, &after);
    cpu = Seconds(after.ru_utime) + Seconds(after.ru_stime) - Seconds(before.ru_utime) -
          Seconds(before.ru_stime);
  }
  state.SetLabel(kLabels[which]);
  state.counters["cpu_s"] = cpu;
}
BENCHMARK(BM_FlacDecoderAlone)->DenseRange(2, 3)->Iterations(1)->Unit(benchmark::kSecond);

// A thousand decodes of 7-second recordings, each in a process of its own as
// a script runs them: the CPU time of one.
void BM_CliSmallDecodesPeakMemory(benchmark::State& state) {
  if (!Made().m_ok) {
    state.SkipWithError("the recordings could not be made");
    return;
  }
  const fs::path out = DataFolder() / "decoded-small";
  double cpu = 0;
  double peak = 0;
  int runs = 0;
  std::vector<double> each;
  for (auto _ : state) {
    for (int round = 0; round < kSmallRounds; ++round) {
      for (const fs::path& recording : Made().m_small) {
        // Into a new folder each time, as a script writes each file's FIADs.
        std::error_code gone;
        fs::remove_all(out, gone);
        const test::ChildRun cost =
            RunCommand({"decode", recording.string(), "-o", out.string(), "--skip-time", "0"});
        if (!cost.m_exited || cost.m_status != 0) {
          state.SkipWithError(
              ("a small decode ended with " + std::to_string(cost.m_status)).c_str());
          return;
        }
        cpu += cost.m_cpuSeconds;
        each.push_back(cost.m_cpuSeconds);
        peak = std::max(peak, cost.m_peakBytes);
        ++runs;
      }
    }
  }
  std::error_code ec;
  fs::remove_all(out, ec);
  state.counters["runs"] = runs;
  state.counters["cpu_ms_per_file"] = 1000.0 * cpu / runs;
  std::sort(each.begin(), each.end());
  if (!each.empty()) state.counters["median_cpu_ms"] = 1000.0 * each[each.size() / 2];
  state.counters["peak_MB"] = peak / kMegabyte;
}
BENCHMARK(BM_CliSmallDecodesPeakMemory)->Iterations(1)->Unit(benchmark::kSecond);

// The same thousand in this process: what the program itself spends on a
// small file, without what the system spends starting it.
void BM_DecodeSmallInProcess(benchmark::State& state) {
  if (!Made().m_ok) {
    state.SkipWithError("the recordings could not be made");
    return;
  }
  const fs::path out = DataFolder() / "decoded-small-here";
  std::FILE* null = std::fopen("/dev/null", "w");
  const cli::Streams io{null, null};
  double cpu = 0;
  int runs = 0;
  for (auto _ : state) {
    rusage before{};
    getrusage(RUSAGE_THREAD, &before);
    for (int round = 0; round < kSmallRounds; ++round) {
      for (const fs::path& recording : Made().m_small) {
        if (cli::RunCli({"decode", recording.string(), "-o", out.string(), "--overwrite",
                         "--skip-time", "0"},
                        io) != 0) {
          state.SkipWithError("a small decode failed");
        }
        ++runs;
      }
    }
    rusage after{};
    getrusage(RUSAGE_THREAD, &after);
    cpu = Seconds(after.ru_utime) + Seconds(after.ru_stime) - Seconds(before.ru_utime) -
          Seconds(before.ru_stime);
  }
  std::fclose(null);
  std::error_code ec;
  fs::remove_all(out, ec);
  state.counters["runs"] = runs;
  state.counters["cpu_ms_per_file"] = 1000.0 * cpu / runs;
}
BENCHMARK(BM_DecodeSmallInProcess)->Iterations(1)->Unit(benchmark::kSecond);

// What the system spends starting the program: --version, a thousand times.
void BM_CliVersion(benchmark::State& state) {
  double cpu = 0;
  int runs = 0;
  for (auto _ : state) {
    for (int i = 0; i < kSmallRounds * kSmallRecordings; ++i) {
      const test::ChildRun cost = RunCommand({"--version"});
      cpu += cost.m_cpuSeconds;
      ++runs;
    }
  }
  state.counters["cpu_ms_per_run"] = 1000.0 * cpu / runs;
}
BENCHMARK(BM_CliVersion)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace tavlin
