/*
 * Keeps a running sum over a sliding window, so the cost per sample does not grow with the
 * window's length. Push and Finish both place their input behind the window and let Run slide over
 * it; the sum, the window and the count of outputs still to drop carry over between blocks.
 */
#include "recover/CentredMean.h"

#include <algorithm>
#include <cstring>

namespace tavlin {

CentredMean::CentredMean(int length)
    : m_half(std::max(length, 1) / 2),
      m_length(2 * m_half + 1),
      m_inverse(1.0 / m_length),
      m_buffer(m_length + kMaxBlock) {
  Restart();
}

void CentredMean::Restart(float pad) {
  std::fill_n(m_buffer.begin(), m_length, pad);
  m_sum = static_cast<double>(pad) * m_length;
  m_skip = static_cast<size_t>(m_half);
}

template <bool kResidual>
size_t CentredMean::Push(std::span<const float> in, float* out) {
  // The input is copied before anything is written, so `out` may be the same memory as `in`.
  const size_t n = std::min(in.size(), kMaxBlock);
  std::memcpy(m_buffer.data() + m_length, in.data(), n * sizeof(float));
  return Run<kResidual>(n, out);
}

template <bool kResidual>
size_t CentredMean::Run(size_t n, float* out) {
  float* window = m_buffer.data();
  // Input k sits at window[m_length + k]; its window ends there and starts
  // m_length - 1 before; the sample at its centre lies m_half back.
  const float* newest = window + m_length;
  const float* oldest = window;
  const float* centre = window + m_length - m_half;
  double sum = m_sum;
  for (size_t k = 0; k < n; ++k) {
    // With length 3 and pad 0, inputs 3, 6, 9 give means 1, 3, 6; the first is dropped, and Finish
    // adds (6 + 9 + 0) / 3 = 5.
    sum += static_cast<double>(newest[k]) - static_cast<double>(oldest[k]);
    const float mean = static_cast<float>(sum * m_inverse);
    out[k] = kResidual ? centre[k] - mean : mean;
  }
  m_sum = sum;
  std::memmove(window, window + n, static_cast<size_t>(m_length) * sizeof(float));
  if (m_skip == 0) return n;
  // A block shorter than m_skip yields nothing, and the rest is dropped from later blocks.
  const size_t drop = std::min(m_skip, n);
  std::memmove(out, out + drop, (n - drop) * sizeof(float));
  m_skip -= drop;
  return n - drop;
}

template <bool kResidual>
size_t CentredMean::Finish(float* out, float pad) {
  size_t written = 0;
  // Padding by m_half brings the last real sample to the window's centre. The padding stays in the
  // window, so a new stream needs Restart.
  for (size_t left = static_cast<size_t>(m_half); left > 0;) {
    const size_t n = std::min(left, kMaxBlock);
    std::fill_n(m_buffer.begin() + m_length, n, pad);
    written += Run<kResidual>(n, out + written);
    left -= n;
  }
  return written;
}

// The header's inline methods call these templates from other sources, which link only if they are
// instantiated here.
template size_t CentredMean::Push<false>(std::span<const float>, float*);
template size_t CentredMean::Push<true>(std::span<const float>, float*);
template size_t CentredMean::Run<false>(size_t, float*);
template size_t CentredMean::Run<true>(size_t, float*);
template size_t CentredMean::Finish<false>(float*, float);
template size_t CentredMean::Finish<true>(float*, float);

}  // namespace tavlin
