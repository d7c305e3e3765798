// The benchmarks' main. Every benchmark whose name holds "PeakMemory" runs in
// a process of its own (this program again, for that one benchmark), so the
// peak it reports is its own and not the high-water mark left by the
// benchmarks before it; the others run here, one after the other. Every
// process of a run shares one fresh temporary folder (TMPDIR), removed at
// the end, so two runs at once do not write the same files.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "PeakMemory.h"

namespace {

constexpr char kAlone[] = "TAVLIN_BENCH_ALONE";  // set in the processes this one starts

// A regex that matches exactly `name`.
std::string Exactly(const std::string& name) {
  std::string out = "^";
  for (char c : name) {
    if (std::strchr(".^$|()[]{}*+?\\", c) != nullptr) out += '\\';
    out += c;
  }
  return out + "$";
}

// Runs this program with `args` (and the caller's other options); returns its
// standard output in `out`, and whether it exited with 0. Its standard error
// (the run's context, and any error) goes to the file `errors`.
bool RunSelf(const std::vector<std::string>& passed, const std::vector<std::string>& args,
             const std::string& errors, std::string& out) {
  int channel[2];
  if (pipe(channel) != 0) return false;
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    dup2(channel[1], STDOUT_FILENO);
    close(channel[0]);
    close(channel[1]);
    if (std::FILE* err = std::freopen(errors.c_str(), "w", stderr); err == nullptr) _exit(126);
    std::vector<std::string> all = passed;
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    setenv(kAlone, "1", 1);
    execv("/proc/self/exe", argv.data());
    _exit(127);
  }
  close(channel[1]);
  char buffer[4096];
  for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;) out.append(buffer, got);
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string ReadText(const std::string& path) {
  std::string text;
  if (std::FILE* file = std::fopen(path.c_str(), "r")) {
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
      text.append(buffer, got);
    std::fclose(file);
  }
  return text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
    lines.push_back(text.substr(from, end - from));
  return lines;
}

// Calibration: a benchmark that holds `range(0)` MB must report that much and
// what a fresh process of this program holds (about 5 MB); a larger peak
// means the figure is not the benchmark's own.
void BM_PeakMemoryCalibration(benchmark::State& state) {
  const double start = tavlin::bench::PeakResidentMB();
  const size_t bytes = static_cast<size_t>(state.range(0)) * 1024 * 1024;
  for (auto _ : state) {
    std::vector<char> held(bytes);
    for (size_t i = 0; i < held.size(); i += 4096) held[i] = 1;
    benchmark::DoNotOptimize(held.data());
  }
  const double peak = tavlin::bench::PeakResidentMB();
  state.counters["peak_rss_MB"] = peak;
  state.counters["start_MB"] = start;
  constexpr double kFreshProcessMB = 32;
  if (peak > static_cast<double>(state.range(0)) + kFreshProcessMB) {
    state.SkipWithError("the peak is not this benchmark's own");
  }
}
BENCHMARK(BM_PeakMemoryCalibration)->Arg(64)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> passed(argv, argv + argc);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const bool listing = std::any_of(passed.begin(), passed.end(), [](const std::string& a) {
    return a.rfind("--benchmark_list_tests", 0) == 0;
  });
  if (std::getenv(kAlone) != nullptr || listing) {
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
  }

  // Removed at exit, after what the benchmarks remove at exit (registered later).
  static std::string folder =
      (std::filesystem::temp_directory_path() / "tavlin-bench-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) {
    std::perror("tavlin_bench: no temporary folder");
    return 1;
  }
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  });
  setenv("TMPDIR", folder.c_str(), 1);

  // The benchmarks the options select, as this program lists them.
  std::string listed;
  const std::string errors = folder + "/errors.txt";
  bool ok = RunSelf(passed, {"--benchmark_list_tests=true"}, errors, listed);
  if (!ok) std::fputs(ReadText(errors).c_str(), stderr);
  std::vector<std::string> alone;
  std::vector<std::string> here;
  for (const std::string& name : Lines(listed)) {
    (name.find("PeakMemory") != std::string::npos ? alone : here).push_back(name);
  }
  if (ok && !here.empty()) {
    std::string filter;
    for (const std::string& name : here) filter += (filter.empty() ? "" : "|") + Exactly(name);
    benchmark::RunSpecifiedBenchmarks(filter);
  }
  // Each memory benchmark's row under the table: the table head of each
  // process is left out after the first.
  bool headShown = here.size() > 0;
  for (const std::string& name : alone) {
    std::string out;
    const bool ran = RunSelf(passed, {"--benchmark_filter=" + Exactly(name)}, errors, out);
    // The first process's context stands for all when none ran here.
    if (!ran || !headShown) std::fputs(ReadText(errors).c_str(), stderr);
    for (const std::string& line : Lines(out)) {
      const bool head = line.rfind("---", 0) == 0 || line.rfind("Benchmark ", 0) == 0;
      if (!head || !headShown) std::printf("%s\n", line.c_str());
    }
    headShown = true;
    std::fflush(stdout);
    if (!ran || out.find("ERROR OCCURRED") != std::string::npos) {
      std::fprintf(stderr, "tavlin_bench: %s failed in its own process\n", name.c_str());
      ok = false;
    }
  }
  benchmark::Shutdown();
  return ok ? 0 : 1;
}
