// The time to list a program: the largest program of the corpus (sonic2000gr
// A26, 13952 bytes, 270 lines) as Save All lists it, and its Raw Data dump.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/Host.h"
#include "fiad/FiadFile.h"
#include "session/Session.h"
#include "viewer/Listing.h"

namespace {

const std::filesystem::path kLargestProgram =
    std::filesystem::path(TAVLIN_CORPUS_DIR) / "fiad" / "sonic2000gr" / "A26";

// A session holding the program in a slot, or null (the benchmark marked as
// skipped) when the corpus is missing.
std::unique_ptr<tavlin::Session> SessionWithProgram(benchmark::State& state, int& slot) {
  std::ifstream file(kLargestProgram, std::ios::binary);
  if (!file) {
    state.SkipWithError("corpus program A26 not found");
    return nullptr;
  }
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                   std::istreambuf_iterator<char>()};
  auto session = tavlin::CreateSession();
  tavlin::FiadRead read = tavlin::ReadFiad(bytes, "A26");
  if (!read.m_fiad) {
    state.SkipWithError("corpus program A26 is not a FIAD");
    return nullptr;
  }
  tavlin::Host quiet;
  slot = tavlin::AddFiadToList(session->m_fiads, session->m_log, quiet, std::move(*read.m_fiad));
  return session;
}

void BM_ListLargestProgram(benchmark::State& state) {
  int slot = -1;
  auto session = SessionWithProgram(state, slot);
  if (!session) return;
  for (auto _ : state) {
    session->m_listing.m_textOnlyMode = true;
    const tavlin::ListingKind kind = tavlin::ShowBasicListing(
        session->m_listing, session->m_fiads, ListingWorkBuffer(session->m_tape), slot);
    benchmark::DoNotOptimize(kind);
    benchmark::DoNotOptimize(session->m_listing.m_text.data());
  }
  state.counters["lines"] = session->m_listing.m_lineCount;
  state.counters["bytes"] = static_cast<double>(session->m_listing.m_text.size());
}
BENCHMARK(BM_ListLargestProgram)->Unit(benchmark::kMicrosecond);

void BM_RawDataDumpOfLargestProgram(benchmark::State& state) {
  int slot = -1;
  auto session = SessionWithProgram(state, slot);
  if (!session) return;
  for (auto _ : state) {
    tavlin::ShowBasicListing(session->m_listing, session->m_fiads,
                             ListingWorkBuffer(session->m_tape), slot);
    tavlin::ShowRawData(session->m_listing, ListingWorkBuffer(session->m_tape));
    tavlin::FinishListing(session->m_listing, ListingWorkBuffer(session->m_tape));
    benchmark::DoNotOptimize(session->m_listing.m_text.data());
  }
  state.counters["lines"] = session->m_listing.m_lineCount;
}
BENCHMARK(BM_RawDataDumpOfLargestProgram)->Unit(benchmark::kMicrosecond);

}  // namespace
