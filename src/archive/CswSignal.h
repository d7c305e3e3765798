#pragma once
// The signal-level copy of a recording as a CSW v2 file ("Compressed Square
// Wave"): the lengths of the pulses between the signal's level changes, run
// length coded. This file is the bag's one way to the format; the bag writer
// hands it pulses and knows nothing of the layout.
//
// Contract: Pulse() is given the lengths, in samples at the sample rate, of
// the stretches between two level changes of the signal, in order (each at
// least one sample; a 0 is written as 1). Finish() says the level of the
// first one, fills in the header's pulse count and polarity, and the scratch
// file then holds the whole CSW v2 file (plain RLE data), from which the
// pulses read back exactly. Memory stays the same however many pulses come.

#include <cstdint>
#include <string_view>

#include "core/Outcome.h"
#include "core/ScratchFile.h"

namespace tavlin {

class CswV2Writer {
 public:
  // Starts the file at the start of the empty `out`.
  CswV2Writer(ScratchFile& out, uint32_t sampleRate, std::string_view application);

  void Pulse(uint32_t samples);
  // Completes the header; the first failure of any write, if one failed.
  Outcome Finish(bool firstHigh);

  uint32_t Pulses() const { return m_pulses; }

 private:
  void Append(std::span<const uint8_t> bytes);

  ScratchFile& m_out;
  uint32_t m_pulses = 0;
  Outcome m_written;
};

}  // namespace tavlin
