#pragma once
// Samples already in memory as a stream, for the tests that feed a decoder
// a waveform they made.

#include <algorithm>
#include <cstddef>
#include <span>

#include "audio/SampleSource.h"

namespace tavlin {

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
