// The Open test on program text: a program of N lines recognised and opened
// into its PROGRAM FIAD, and the worst a text can cost it, 2 MiB of prose
// that every descriptor is asked about and the tokeniser refuses.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "basic/Tokenizer.h"
#include "formats/Formats.h"
#include "session/OpenCommand.h"

namespace tavlin {
namespace {

std::string WriteText(const std::string& name, const std::string& text) {
  const std::string path = (std::filesystem::temp_directory_path() / name).string();
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  return path;
}

void BM_TestOpenProgramText(benchmark::State& state) {
  std::string text;
  for (int n = 1; n <= state.range(0); ++n) {
    text += std::to_string(10 * n) + " IF A$=\"Y\" THEN PRINT \"LINE\";" + std::to_string(n) +
            " :: GOTO " + std::to_string(10 * n) + " ELSE X=X+1.5E-1\n";
  }
  const std::string path = WriteText("tavlin-bench-program.txt", text);
  for (auto _ : state) {
    const OpenResult result = TestOpenFile(path);
    if (result.m_format != kProgramTextFormatName || result.m_fiads.size() != 1) {
      state.SkipWithError("not opened as program text");
    }
    benchmark::DoNotOptimize(result.m_fiads);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  std::remove(path.c_str());
}
BENCHMARK(BM_TestOpenProgramText)->Arg(20)->Arg(250)->Unit(benchmark::kMillisecond);

void BM_TestOpenProse(benchmark::State& state) {
  std::string text;
  while (text.size() + 80 < static_cast<size_t>(kMaxProgramTextBytes)) {
    text += "Side A holds the games; the tape was recorded twice, at two levels.\n";
  }
  const std::string path = WriteText("tavlin-bench-prose.txt", text);
  for (auto _ : state) {
    const OpenResult result = TestOpenFile(path);
    if (result.m_kind != OpenKind::Rejected) state.SkipWithError("prose was not refused");
    benchmark::DoNotOptimize(result.m_reason);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
  std::remove(path.c_str());
}
BENCHMARK(BM_TestOpenProse)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavlin
