#pragma once
// What a RIFF WAVE file says about its samples: the "fmt " and "data" chunks,
// wherever they stand, and whether that is a recording the decoder reads as it
// is (8-bit unsigned, 44100 Hz, mono PCM).

#include <cstdint>
#include <string>

namespace tavlin {

// Bytes that can be read at any offset: a file on disk, or a block in memory.
class RandomAccessBytes {
 public:
  virtual ~RandomAccessBytes() = default;
  virtual int64_t Length() const = 0;
  // Reads `count` bytes at `offset`; false when the bytes are not all there.
  virtual bool Read(int64_t offset, uint8_t* to, int64_t count) = 0;
};

struct WavFormat {
  bool m_isRiffWave = false;  // "RIFF" ... "WAVE" at its start
  int m_formatTag = 0;        // 1 PCM; an extensible file's own format; 0 no format chunk
  int m_channels = 0;
  int64_t m_sampleRate = 0;
  int m_bitsPerSample = 0;
  int m_blockAlign = 0;
  int64_t m_dataBytes = 0;  // the samples present in the file
  double m_seconds = 0.0;
};

// Walks the chunks for "fmt " and "data". The RIFF size field is not trusted:
// some recorders write it wrong; a data size beyond the end counts only what
// is there; at most 4096 chunks are looked at.
WavFormat ReadWavFormat(RandomAccessBytes& file);

// 8-bit, 44100 Hz, mono PCM.
bool IsTapeRecording(const WavFormat& format);

// Why a RIFF WAVE file is not such a recording, in one line.
std::string DescribeWavFormat(const WavFormat& format);

}  // namespace tavlin
