// Any bytes as a tape file: the first byte picks the reader (even: TZX, odd:
// CSW), the rest is the file. The TZX walk and libspectrum, the CSW header,
// run lengths and zlib, and the signal drawn from the pulses must take any
// file without a crash, a hang or a leak, and hold what they promise.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "tapefile/Csw.h"
#include "tapefile/PulseSignal.h"
#include "tapefile/Tzx.h"

namespace {

using namespace tavlin;

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

// So many pulses and samples are read at most: a short input may stand for
// a very long tape (a loop, a zlib stream that unpacks a thousandfold).
constexpr int64_t kMostPulses = 1 << 18;
constexpr int64_t kMostSamples = 1 << 19;

void ReadPulses(PulseSource& pulses) {
  std::vector<FilePulse> buffer(4096);
  int64_t read = 0;
  for (size_t got = buffer.size(); got == buffer.size() && read < kMostPulses;) {
    if (!pulses.Read(buffer, got)) break;
    for (size_t i = 0; i < got; ++i) Require(buffer[i].m_ticks > 0);
    read += static_cast<int64_t>(got);
  }
  Require(static_cast<bool>(pulses.Rewind()));
}

void DrawSignal(PulseSource& pulses) {
  std::unique_ptr<PulseSignal> signal;
  if (!PulseSignal::Open(pulses, 44100, signal)) return;
  Require(signal->Length() > 0);
  std::vector<float> samples(65536);
  int64_t drawn = 0;
  for (size_t n = 0; drawn < kMostSamples && (n = signal->Read(samples)) > 0;) {
    for (size_t i = 0; i < n; ++i) Require(samples[i] >= -1.0f && samples[i] <= 1.0f);
    drawn += static_cast<int64_t>(n);
  }
  Require(drawn <= signal->Length());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::span<const uint8_t> file(data + 1, size - 1);
  if (data[0] % 2 == 0) {
    std::vector<TzxBlock> blocks;
    if (ReadTzxBlocks(file, blocks)) {
      // The blocks cover the file from its header to its end, one after another.
      int64_t at = kTzxHeaderBytes;
      for (const TzxBlock& block : blocks) {
        Require(block.m_offset == at && block.m_length >= 1);
        at += block.m_length;
      }
      Require(at == static_cast<int64_t>(file.size()));
      DescribeTzxBlocks(blocks);
    }
    std::unique_ptr<TzxPulses> tzx;
    const std::vector<uint8_t> bytes(file.begin(), file.end());
    if (!TzxPulses::Open(bytes, tzx, kMostPulses)) return 0;
    ReadPulses(*tzx);
    DrawSignal(*tzx);
    return 0;
  }
  std::unique_ptr<CswPulses> csw;
  if (!CswPulses::Open(std::make_shared<MemoryByteSource>(file), csw)) return 0;
  Require(csw->TicksPerSecond() > 0);
  ReadPulses(*csw);
  DrawSignal(*csw);
  return 0;
}
