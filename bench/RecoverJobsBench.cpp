// `tavlin-cli recover` on 15 recordings at once, with --jobs 1 (one after
// another, as before --jobs) up to 15: how near to linear the readings in
// parallel are. Each recording is one program of 213 records (3 min 8 s,
// 8-bit 44100 Hz, 8.3 million samples), made once into a temporary folder;
// the command runs in this process, writing its FIADs over the last run's.
//
//   BM_RecoverJobs/N   wall time of the whole command; items are samples
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchRecording.h"
#include "Cli.h"

namespace tavlin {
namespace {

namespace fs = std::filesystem;

constexpr int kInputs = 15;

struct Inputs {
  fs::path m_folder;
  std::vector<std::string> m_paths;
  int64_t m_samples = 0;
};

const Inputs& Recordings() {
  static const Inputs inputs = [] {
    Inputs made;
    made.m_folder = fs::temp_directory_path() / "tavlin-bench-jobs";
    fs::create_directories(made.m_folder);
    const TapeModel tape = bench::Copies(bench::BenchProgram(), 1);
    for (int i = 0; i < kInputs; ++i) {
      const std::string path = (made.m_folder / ("take" + std::to_string(i + 1) + ".wav")).string();
      if (!fs::exists(path) && !bench::WriteTapeWav(tape, path)) return Inputs{};
      made.m_paths.push_back(path);
      made.m_samples += static_cast<int64_t>(fs::file_size(path)) - 44;
    }
    return made;
  }();
  return inputs;
}

void BM_RecoverJobs(benchmark::State& state) {
  const Inputs& inputs = Recordings();
  if (inputs.m_paths.size() != static_cast<size_t>(kInputs)) {
    state.SkipWithError("the recordings could not be made");
    return;
  }
  std::vector<std::string> args = {"recover"};
  args.insert(args.end(), inputs.m_paths.begin(), inputs.m_paths.end());
  const std::string out = (inputs.m_folder / "out").string();
  args.insert(args.end(), {"-o", out, "--overwrite", "--jobs", std::to_string(state.range(0))});
  for (auto _ : state) {
    std::FILE* sink = std::tmpfile();
    const int status = cli::RunCli(args, cli::Streams{sink, sink});
    std::fclose(sink);
    if (status != 0) {
      state.SkipWithError("recover did not read every record");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * inputs.m_samples);
}
BENCHMARK(BM_RecoverJobs)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(15)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavlin
