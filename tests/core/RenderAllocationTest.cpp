// Drawing a tape allocates nothing per sample: the renderers pull cells and
// pulses through fixed buffers, so a recording costs the same memory however
// long it is. Every operator new of this test program is counted here (the
// replacements forward to malloc and free).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "FiadTestFiles.h"
#include "synth/SaveWav.h"
#include "synth/WaveRenderer.h"
#include "tape/TapePulses.h"

namespace {
std::atomic<long> g_allocations{0};

void* Allocate(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) {
  return Allocate(size);
}
void* operator new[](std::size_t size) {
  return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  std::free(p);
}

namespace tavlin {
namespace {

long Allocations() {
  return g_allocations.load(std::memory_order_relaxed);
}

TapeModel ThreeFiles() {
  TapeModel tape;
  tape.m_pauseCells = TapePauseCells(2.0);
  for (int records : {255, 1, 40}) {
    TapeFile file;
    file.m_data.assign(static_cast<size_t>(records) * kRecordBytes, 0xA5);
    tape.m_files.push_back(file);
  }
  return tape;
}

// Samples pulled in pieces of every size, from a single sample to many cells.
TEST(RenderAllocation, DrawingSamplesAllocatesNothing) {
  const TapeModel tape = ThreeFiles();
  std::vector<uint8_t> buffer(100000);
  for (size_t piece : {size_t{1}, size_t{31}, size_t{4096}, buffer.size()}) {
    SCOPED_TRACE(piece);
    TapeCellStream cells(tape);
    WaveRenderer renderer(GetWaveTable(WaveTableId::Natural), cells);
    int64_t drawn = 0;
    const long before = Allocations();
    while (const size_t n = renderer.Render(std::span<uint8_t>(buffer.data(), piece))) {
      drawn += static_cast<int64_t>(n);
    }
    EXPECT_EQ(Allocations(), before);
    EXPECT_EQ(drawn, tape.Cells() * kCellSamples);
  }
}

TEST(RenderAllocation, ReadingPulsesAllocatesNothing) {
  const TapeModel tape = ThreeFiles();
  std::vector<TapePulse> buffer(5000);
  TapeCellStream cells(tape);
  TapePulseStream pulses(cells);
  int64_t halfCells = 0;
  const long before = Allocations();
  while (const size_t n = pulses.Read(std::span<TapePulse>(buffer.data(), 7))) {
    for (size_t i = 0; i < n; ++i) halfCells += buffer[i].m_halfCells;
  }
  EXPECT_EQ(Allocations(), before);
  EXPECT_EQ(halfCells, 2 * tape.Cells());
}

// Writing a FIAD's recording costs the same allocations for one record as for
// 255: the file's data, never the samples.
TEST(RenderAllocation, SaveWavAllocatesTheSameForAnyLength) {
  std::vector<long> counts;
  for (int records : {1, 255}) {
    const Fiad slot = ProgramFiad("LONG", test::RecordImage(records, [](int i) { return i; }));
    int64_t bytes = 0;
    const WavSink sink = [&bytes](std::span<const uint8_t> piece) {
      bytes += static_cast<int64_t>(piece.size());
    };
    const long before = Allocations();
    const Outcome done = StreamWav(TuningSettings{}, slot, sink);
    counts.push_back(Allocations() - before);
    ASSERT_TRUE(done);
    EXPECT_EQ(bytes, WavFileLength(records));
  }
  EXPECT_EQ(counts[0], counts[1]);
  // The file's data is allocated, which shows the count is kept at all.
  EXPECT_GE(counts[1], 1);
  EXPECT_LE(counts[1], 4);
}

}  // namespace
}  // namespace tavlin
