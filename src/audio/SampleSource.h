#pragma once
// A mono stream of samples in [-1, 1] at the recording's own rate. The audio
// input layer reads any recording through one (libsndfile underneath, one
// channel chosen); decoders that want the waveform as it was recorded read
// through it, and tests feed one from memory.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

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

// A stream over samples already in memory; they must outlive the source.
class MemorySampleSource final : public SampleSource {
 public:
  MemorySampleSource(std::span<const float> samples, double rate)
      : m_samples(samples), m_rate(rate) {}

  double SampleRate() const override { return m_rate; }
  int64_t Length() const override { return static_cast<int64_t>(m_samples.size()); }
  size_t Read(std::span<float> out) override {
    const size_t count = std::min(out.size(), m_samples.size() - m_next);
    std::copy_n(m_samples.begin() + static_cast<std::ptrdiff_t>(m_next), count, out.begin());
    m_next += count;
    return count;
  }

 private:
  std::span<const float> m_samples;
  double m_rate;
  size_t m_next = 0;
};

}  // namespace tavlin
