#pragma once
// The cassette signal as the computer writes it and the decoder reads it: 8-bit
// unsigned samples at 44100 per second, one bit a 32-sample cell. Every cell
// begins with a change of polarity; a one bit has a second change in its middle.

#include "audio/PcmWav.h"

namespace tavlin {

inline constexpr int kSampleRate = 44100;         // samples per second of a tape recording
inline constexpr int kCellSamples = 32;           // one bit cell
inline constexpr int kCentreLevel = kPcm8Centre;  // the centre line the levels are counted from
// Bit cells per second: 1378.125.
inline constexpr double kCellsPerSecond = static_cast<double>(kSampleRate) / kCellSamples;

}  // namespace tavlin
