#pragma once
// A mono stream of samples in [-1, 1] at the recording's own rate. The audio
// input layer reads any recording through one (libsndfile underneath, one
// channel chosen); decoders that want the waveform as it was recorded read
// through it, and tests feed one from memory (support/MemorySampleSource.h).

#include <cstddef>
#include <cstdint>
#include <span>

namespace tavlin {

class SampleSource {
 public:
  virtual ~SampleSource() = default;

  // Samples per second of the recording.
  virtual double SampleRate() const = 0;
  // The number of samples the stream holds, for progress; -1 when unknown.
  virtual int64_t Length() const = 0;
  // Reads up to out.size() samples; fewer only at the end of the stream, 0
  // once it is over.
  virtual size_t Read(std::span<float> out) = 0;
};

}  // namespace tavlin
