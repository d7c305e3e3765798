// How long the bit recognition workbench takes for its whole-record steps:
// locating the 512 bits of a record, recognising them all again ("Scan" with
// "All"), and drawing the view once. The recording is made from a FIAD and
// read from memory.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "core/FiadTestFiles.h"
#include "debug/RecordRepair.h"
#include "decode/WavReader.h"
#include "session/Session.h"
#include "synth/SaveWav.h"

namespace tavlin {
namespace {

constexpr int kRecord = 2;

struct Workbench {
  std::unique_ptr<Session> m_session = CreateSession();
  std::vector<uint8_t> m_wav;
  WavReader m_reader;

  Workbench() {
    const Fiad slot = ProgramFiad("", test::RecordImage(3, [](int i) { return (i + 1) * 29; }));
    StreamWav(m_session->m_settings, slot, [this](std::span<const uint8_t> bytes) {
      m_wav.insert(m_wav.end(), bytes.begin(), bytes.end());
    });
    m_reader.OpenMemory(m_wav);
    // Data bit 1 of record 2's copy A, after the leader, mark, count and record 1.
    m_session->m_capture.m_copyAFilePos[kRecord] =
        kWavHeaderBytes + TapeDataCell(kRecord, TapeCopy::A, 1) * kCellSamples;
    m_session->m_repair.m_record = kRecord;
    LocateBits(RepairBenchOf(*m_session), m_reader, 0);
  }
};

void BM_LocateBits(benchmark::State& state) {
  Workbench bench;
  for (auto _ : state) {
    LocateBits(RepairBenchOf(*bench.m_session), bench.m_reader, 0);
    benchmark::DoNotOptimize(bench.m_session->m_repair.m_bitPositions[513]);
  }
  state.SetItemsProcessed(state.iterations() * kRecordBits);
}
BENCHMARK(BM_LocateBits)->Unit(benchmark::kMicrosecond);

void BM_ScanAllBits(benchmark::State& state) {
  Workbench bench;
  for (auto _ : state) ScanAllBits(RepairBenchOf(*bench.m_session), bench.m_reader);
  state.SetItemsProcessed(state.iterations() * kRecordBits);
}
BENCHMARK(BM_ScanAllBits)->Unit(benchmark::kMicrosecond);

void BM_DrawBitView(benchmark::State& state) {
  Workbench bench;
  bench.m_session->m_repair.m_currentBit = 200;
  for (auto _ : state) {
    DrawBitView(RepairBenchOf(*bench.m_session), bench.m_reader);
    benchmark::DoNotOptimize(bench.m_session->m_repair.m_view.Data());
  }
}
BENCHMARK(BM_DrawBitView)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tavlin
