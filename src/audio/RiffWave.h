#pragma once
// What a RIFF WAVE file says about its samples: the "fmt " and "data" chunks,
// wherever they stand (an odd-sized chunk without its pad byte, "fmt " after
// "data", a second "data" chunk), whether that is 8-bit unsigned mono PCM at
// a given rate, and the file as libsndfile would want it: the same samples
// behind a plain 44-byte header, so that every reader of recordings reads what
// the chunk walk finds.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/ByteSource.h"

namespace tavlin {

struct WavFormat {
  bool m_isRiffWave = false;  // "RIFF" ... "WAVE" at its start
  int m_formatTag = 0;        // 1 PCM; an extensible file's own format; 0 no format chunk
  int m_channels = 0;
  int64_t m_sampleRate = 0;
  int m_bitsPerSample = 0;
  int m_blockAlign = 0;
  int64_t m_dataBytes = 0;  // the samples of the first "data" chunk present in the file
  // Every "data" chunk: where its samples start, and how many bytes of them
  // the file holds.
  struct DataChunk {
    int64_t m_offset = 0;
    int64_t m_bytes = 0;
  };
  std::vector<DataChunk> m_dataChunks;
  double m_seconds = 0.0;
};

// Walks the chunks for "fmt " and "data". The RIFF size field is not trusted:
// some recorders write it wrong; a data size beyond the end counts only what
// is there; at most 4096 chunks are looked at.
WavFormat ReadWavFormat(ByteSource& file);

// 8-bit, mono PCM at `rate`.
bool IsPcm8Mono(const WavFormat& format, int64_t rate);

// The samples of every "data" chunk, one after the other, behind a plain
// header ("fmt " of 16 bytes, then "data"), or null when the walk found no
// PCM or float format and samples to put there.
std::shared_ptr<ByteSource> PlainWavView(std::shared_ptr<ByteSource> file, const WavFormat& format);

}  // namespace tavlin
