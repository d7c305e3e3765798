#pragma once
// Writes a recording, in any format libsndfile writes, into memory. The tests,
// the fuzz seeds and the benchmarks make their recordings with it, so that
// every format Tavlin reads is checked against one it wrote itself. Test
// support only: the program itself writes no recording through libsndfile.

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/Outcome.h"

namespace tavlin {

class VectorIo;

class AudioWriter {
 public:
  AudioWriter();
  ~AudioWriter();
  AudioWriter(const AudioWriter&) = delete;
  AudioWriter& operator=(const AudioWriter&) = delete;

  // `format` is libsndfile's major format and subtype (SF_FORMAT_FLAC |
  // SF_FORMAT_PCM_16); `reserveBytes` avoids regrowing a long recording.
  Outcome Open(int format, int rate, int channels, size_t reserveBytes = 0);
  // For the compressing formats (FLAC, Vorbis, Opus, MP3), after Open: from 0
  // (best quality, most bytes) to 1 (fewest bytes); libsndfile's own default
  // otherwise.
  Outcome SetCompressionLevel(double level);
  // Whole frames, channels interleaved. Floats are in [-1, 1]; 16-bit
  // samples reach an 8-bit file exactly (their high byte).
  Outcome Write(std::span<const float> frames);
  Outcome Write(std::span<const int16_t> frames);
  // Closes the recording and hands over its bytes.
  Outcome Finish(std::vector<uint8_t>& bytes);

 private:
  Outcome Written(int64_t frames, int64_t wrote);

  std::vector<uint8_t> m_bytes;
  std::unique_ptr<VectorIo> m_io;
  SNDFILE* m_file = nullptr;
  int m_channels = 0;
};

}  // namespace tavlin
