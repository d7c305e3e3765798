#pragma once
// The 8-bit unsigned mono PCM WAV file, the form in which the computer's tape
// recordings are kept: its 44-byte header, written by the WAV writer and by
// the tape image, and the centre line of its samples.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tavlin {

inline constexpr int kWavHeaderBytes = 44;
// The centre line of 8-bit unsigned samples.
inline constexpr int kPcm8Centre = 128;

// 8-bit samples of floats: x in [-1, 1] becomes round(128 + 128 x), rounded
// half away from zero and clamped to 0..255 (NaN, which clean samples never
// are, becomes 0).
//
// trunc(level + 0.5f) is that rounding for every level the formula gives: a
// level of 0.5 or more gains 0.5 without a rounding that crosses an integer,
// and a level below 0.5 comes from an x within 1/256 of -1, where 128 x and
// 128 + 128 x are exact multiples of 2^-17, so level + 0.5 is exact too. The
// loop thus needs no call a sample and vectorises.
inline void Pcm8FromFloats(std::span<const float> samples, uint8_t* out) {
  for (size_t i = 0; i < samples.size(); ++i) {
    const float level = kPcm8Centre + kPcm8Centre * samples[i];
    // max before min, in this order, takes NaN to 0.
    const float rounded = std::min(255.5f, std::max(0.0f, level + 0.5f));
    out[i] = static_cast<uint8_t>(static_cast<int>(rounded));
  }
}

// The header of a file of `samples` one-byte samples at `rate` per second.
// The RIFF size is the data size + 36, as the 44-byte layout makes it.
inline std::array<uint8_t, kWavHeaderBytes> Pcm8MonoWavHeader(uint32_t rate, uint32_t samples) {
  std::array<uint8_t, kWavHeaderBytes> header{};
  std::size_t at = 0;
  const auto text = [&](const char* s) {
    for (int i = 0; i < 4; ++i) header[at++] = static_cast<uint8_t>(s[i]);
  };
  const auto number = [&](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) header[at++] = static_cast<uint8_t>(value >> (8 * i));
  };
  text("RIFF");
  number(samples + kWavHeaderBytes - 8, 4);
  text("WAVE");
  text("fmt ");
  number(16, 4);    // size of the fmt chunk
  number(1, 2);     // PCM
  number(1, 2);     // one channel
  number(rate, 4);  // samples per second
  number(rate, 4);  // bytes per second
  number(1, 2);     // bytes per sample
  number(8, 2);     // bits per sample
  text("data");
  number(samples, 4);
  return header;
}

}  // namespace tavlin
