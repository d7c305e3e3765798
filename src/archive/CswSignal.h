#pragma once
// The signal-level copy of a recording as a CSW v2 file ("Compressed Square
// Wave"): the lengths of the pulses between the signal's level changes, run
// length coded. This file is the bag's one way to it; the bag writer makes
// one call and knows nothing of the layout.
//
// Contract: `pulses` are the lengths, in samples at `sampleRate`, of the
// stretches between two level changes of the signal, in order; the first is
// at the high level when `firstHigh`. The result is the whole CSW v2 file
// (header with the rate and the pulse count, plain RLE data), from which the
// pulses are read back exactly. Every pulse is at least one sample long.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tavlin {

struct SignalPulses {
  uint32_t m_sampleRate = 0;
  bool m_firstHigh = false;
  std::vector<uint32_t> m_pulses;
};

std::vector<uint8_t> CswV2File(const SignalPulses& signal, std::string_view application);

}  // namespace tavlin
