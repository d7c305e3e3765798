#include "recover/CentredMean.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tavlin {

namespace {

// Inputs stay far below this (the front end's output, an equaliser's at
// most some hundreds); beyond it they are held.
constexpr int kLargestInputBits = 11;

// Units of the sum: as fine as the sum of m_length inputs of the largest
// size allows in 62 bits, and no finer than 2^-46, where a float of 2^-23
// or more is a whole number of units, as the double sum the means once
// used held them exactly.
int ScaleBits(int length) {
  const int lengthBits = static_cast<int>(std::ceil(std::log2(static_cast<double>(length))));
  return std::min(46, 62 - lengthBits - kLargestInputBits);
}

}  // namespace

CentredMean::CentredMean(int length)
    : m_half(std::max(length, 1) / 2),
      m_length(2 * m_half + 1),
      m_scale(std::ldexp(1.f, ScaleBits(m_length))),
      m_largest(std::ldexp(1.f, kLargestInputBits)),
      m_inverse(1.0 / m_length / static_cast<double>(m_scale)),
      m_buffer(m_length + kMaxBlock),
      m_units(m_buffer.size()) {
  Restart();
}

void CentredMean::Restart(float pad) {
  pad = std::clamp(pad, -m_largest, m_largest);
  std::fill_n(m_buffer.begin(), m_length, pad);
  std::fill_n(m_units.begin(), m_length, static_cast<int64_t>(pad * m_scale));
  m_sum = m_units[0] * m_length;
  m_skip = static_cast<size_t>(m_half);
}

template <bool kResidual>
size_t CentredMean::Push(std::span<const float> in, float* out) {
  const size_t n = std::min(in.size(), kMaxBlock);
  float* place = m_buffer.data() + m_length;
  const float largest = m_largest;
  for (size_t k = 0; k < n; ++k) place[k] = std::clamp(in[k], -largest, largest);
  return Run<kResidual>(n, out);
}

template <bool kResidual>
size_t CentredMean::Run(size_t n, float* out) {
  float* window = m_buffer.data();
  // Input k sits at window[m_length + k]; its window ends there and starts
  // m_length - 1 before; the sample at its centre lies m_half back.
  // Each input is turned into units once, as it comes in.
  const float* newest = window + m_length;
  int64_t* units = m_units.data();
  const float* centre = window + m_length - m_half;
  const float scale = m_scale;
  const double inverse = m_inverse;
  const size_t length = static_cast<size_t>(m_length);
  int64_t sum = m_sum;
  for (size_t k = 0; k < n; ++k) {
    const int64_t unit = static_cast<int64_t>(newest[k] * scale);
    units[length + k] = unit;
    sum += unit - units[k];
    const float mean = static_cast<float>(static_cast<double>(sum) * inverse);
    out[k] = kResidual ? centre[k] - mean : mean;
  }
  m_sum = sum;
  std::memmove(window, window + n, length * sizeof(float));
  std::memmove(units, units + n, length * sizeof(int64_t));
  if (m_skip == 0) return n;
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

namespace {

constexpr double kLowBandShortCells = 2;
constexpr double kLowBandLongCells = 4;

size_t OddSamples(double samples) {
  return static_cast<size_t>(std::max(1L, std::lround(samples))) | 1;
}

}  // namespace

LowBandRemoval::LowBandRemoval(double cell)
    : m_short(OddSamples(kLowBandShortCells * cell)),
      m_long(OddSamples(kLowBandLongCells * cell)),
      m_delay(m_short / 2 + m_long / 2) {
  m_history = std::max(m_long, m_delay);
  // Whole numbers, so the running sums never drift: the input is scaled so
  // that the last sum, (short x long)^2 times it and four times full scale,
  // stays within 62 bits.
  const double both = static_cast<double>(m_short) * static_cast<double>(m_long);
  const int bits = std::min(30, 60 - static_cast<int>(std::ceil(2 * std::log2(both))));
  m_scale = std::ldexp(1.0, bits);
  m_both = static_cast<int64_t>(m_short * m_long);
  m_outScale = 1.0 / (m_scale * both * both);
  m_lanes.resize(m_history + kPiece);
  Restart();
}

void LowBandRemoval::Restart() {
  std::fill(m_lanes.begin(), m_lanes.end(), Lanes{});
  std::fill(std::begin(m_sums), std::end(m_sums), 0);
  m_skip = 2 * m_delay;
}

size_t LowBandRemoval::Run(const float* in, size_t n, float* out) {
  // Each buffer holds m_history samples of the past, then the block. The
  // averages are kept as sums: a is the short one's, the residual r and
  // the output carry the factor short x long once and twice.
  // Side by side in one array, so that the loop keeps few addresses.
  Lanes* l = m_lanes.data() + m_history;
  const ptrdiff_t shortLength = static_cast<ptrdiff_t>(m_short);
  const ptrdiff_t longLength = static_cast<ptrdiff_t>(m_long);
  const ptrdiff_t delay = static_cast<ptrdiff_t>(m_delay);
  const ptrdiff_t count = static_cast<ptrdiff_t>(n);
  const float scale = static_cast<float>(m_scale);
  const int64_t both = m_both;
  const double outScale = m_outScale;
  int64_t s0 = m_sums[0], s1 = m_sums[1], s2 = m_sums[2], s3 = m_sums[3];
  // One pass: the four chains of additions overlap.
  for (ptrdiff_t k = 0; k < count; ++k) {
    const int64_t x = static_cast<int64_t>(in[k] * scale);
    l[k].x = x;
    s0 += x - l[k - shortLength].x;
    l[k].a = s0;
    s1 += s0 - l[k - longLength].a;
    const int64_t r = l[k - delay].x * both - s1;
    l[k].r = r;
    s2 += r - l[k - shortLength].r;
    l[k].b = s2;
    s3 += s2 - l[k - longLength].b;
    out[k] = static_cast<float>(static_cast<double>(l[k - delay].r * both - s3) * outScale);
  }
  m_sums[0] = s0;
  m_sums[1] = s1;
  m_sums[2] = s2;
  m_sums[3] = s3;
  std::memmove(m_lanes.data(), m_lanes.data() + n, m_history * sizeof(Lanes));
  if (m_skip == 0) return n;
  const size_t drop = std::min(m_skip, n);
  std::memmove(out, out + drop, (n - drop) * sizeof(float));
  m_skip -= drop;
  return n - drop;
}

size_t LowBandRemoval::Push(std::span<const float> in, float* out) {
  // In pieces whose buffers stay in the nearest cache.
  const size_t n = std::min(in.size(), CentredMean::kMaxBlock);
  size_t written = 0;
  for (size_t at = 0; at < n; at += kPiece) {
    written += Run(in.data() + at, std::min(kPiece, n - at), out + written);
  }
  return written;
}

size_t LowBandRemoval::Finish(float* out) {
  static constexpr float kZeros[256] = {};
  size_t written = 0;
  for (size_t left = Delay(); left > 0;) {
    const size_t n = std::min<size_t>(left, std::min<size_t>(256, kPiece));
    written += Run(kZeros, n, out + written);
    left -= n;
  }
  return written;
}

}  // namespace tavlin
