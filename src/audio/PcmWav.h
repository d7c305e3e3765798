#pragma once
// The 8-bit unsigned mono PCM WAV file, the form in which the computer's tape
// recordings are kept: its 44-byte header, written by the WAV writer and by
// the tape image, and the centre line of its samples.

#include <array>
#include <cstddef>
#include <cstdint>

namespace tavlin {

inline constexpr int kWavHeaderBytes = 44;
// The centre line of 8-bit unsigned samples.
inline constexpr int kPcm8Centre = 128;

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
