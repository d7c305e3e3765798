#include "recover/HumCanceller.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tavlin {

namespace {

// Harmonics up to here are measured: below the slowest leader the search
// takes (690 Hz at 22 % slow, 565 Hz), so that the tape's tones leak nothing
// into them through the window.
constexpr double kHumTopHz = 450;
// The low-band removal takes the first two harmonics down by 30 dB and more.
constexpr int kFirstHarmonic = 3;
// The stretch measured: decimated to about this rate (above twice the top
// harmonic, so that nothing folds onto the harmonics from the tape's band
// but its far overtones, which the decimation's mean weakens), this long.
constexpr double kDecimatedRate = 2700;
constexpr size_t kStretch = 256;
constexpr double kEstimateSeconds = 1;
// A harmonic is hum when its power stands this far above the mean of the
// frequencies half-way between harmonics (10 dB).
constexpr double kStandOut = 10;

}  // namespace

HumCanceller::HumCanceller(double rate)
    : m_rate(rate),
      m_every(std::max<size_t>(1, static_cast<size_t>(rate / kDecimatedRate))),
      m_window(kStretch),
      m_stretch(kStretch, 0.f),
      m_nextEstimate(static_cast<int64_t>(kStretch * m_every)),
      m_estimateEvery(static_cast<int64_t>(kEstimateSeconds * rate)) {
  for (size_t q = 0; q < kStretch; ++q) {
    m_window[q] = static_cast<float>(
        0.5 - 0.5 * std::cos(2 * std::numbers::pi * (static_cast<double>(q) + 0.5) / kStretch));
  }
  const double decimated = rate / static_cast<double>(m_every);
  const auto bin = [&](int mains, int harmonic, double hz) {
    const double every = static_cast<double>(m_every);
    const double gain = std::sin(std::numbers::pi * hz * every / rate) /
                        (every * std::sin(std::numbers::pi * hz / rate));
    m_bins.push_back(
        {mains, harmonic, hz, std::polar(1.0, -2 * std::numbers::pi * hz / decimated), gain, {}});
  };
  size_t longest = 1;
  for (int m = 0; m < 2; ++m) {
    const double hz = kMainsHz[m];
    for (int k = kFirstHarmonic; k * hz <= kHumTopHz; ++k) {
      bin(m, k, k * hz);
      bin(m, 0, (k - 0.5) * hz);
    }
    // Whole cycles in a whole number of samples where the rate allows.
    int cycles = 1;
    for (int c = 1; c <= 6; ++c) {
      const double length = c * rate / hz;
      if (std::fabs(length - std::round(length)) < 1e-6) {
        cycles = c;
        break;
      }
    }
    m_period[m] = std::max<size_t>(1, static_cast<size_t>(std::lround(cycles * rate / hz)));
    longest = std::max(longest, m_period[m]);
  }
  m_turn.resize(m_bins.size());
  m_hum.assign(longest, 0.f);
}

void HumCanceller::Decimate(std::span<const float> samples) {
  while (!samples.empty()) {
    const size_t take = std::min(samples.size(), m_every - m_inPartial);
    float sum = 0;
    for (size_t k = 0; k < take; ++k) sum += samples[k];
    m_partial += sum;
    m_inPartial += take;
    samples = samples.subspan(take);
    if (m_inPartial == m_every) {
      m_stretch[static_cast<size_t>(m_decimated) % kStretch] =
          m_partial / static_cast<float>(m_every);
      ++m_decimated;
      m_partial = 0;
      m_inPartial = 0;
    }
  }
}

void HumCanceller::Estimate() {
  if (m_decimated < static_cast<int64_t>(kStretch)) return;
  const int64_t first = m_decimated - static_cast<int64_t>(kStretch);
  // The first decimated sample's centre, in input samples.
  const double at = static_cast<double>(first) * static_cast<double>(m_every) +
                    (static_cast<double>(m_every) - 1) / 2;
  for (size_t b = 0; b < m_bins.size(); ++b) {
    const double cycles = m_bins[b].m_hz * at / m_rate;
    m_turn[b] = std::polar(1.0, -2 * std::numbers::pi * (cycles - std::floor(cycles)));
    m_bins[b].m_value = 0;
  }
  double weights = 0;
  for (size_t q = 0; q < kStretch; ++q) {
    const double x =
        m_window[q] * m_stretch[static_cast<size_t>(first + static_cast<int64_t>(q)) % kStretch];
    weights += m_window[q];
    for (size_t b = 0; b < m_bins.size(); ++b) {
      m_bins[b].m_value += x * m_turn[b];
      m_turn[b] *= m_bins[b].m_step;
    }
  }
  for (Bin& bin : m_bins) bin.m_value *= 2 / (weights * bin.m_gain);

  // Per mains: the harmonics standing out of the frequencies between them,
  // in this stretch and the one before (hum stays; a dip's or a click's
  // spread does not).
  double floor[2] = {0, 0};
  int between[2] = {0, 0};
  for (const Bin& bin : m_bins) {
    if (bin.m_harmonic == 0) {
      floor[bin.m_mains] += std::norm(bin.m_value);
      ++between[bin.m_mains];
    }
  }
  double power[2] = {0, 0};
  for (Bin& bin : m_bins) {
    if (bin.m_harmonic == 0) continue;
    const bool stands =
        std::norm(bin.m_value) > kStandOut * floor[bin.m_mains] / std::max(between[bin.m_mains], 1);
    bin.m_taken = stands && bin.m_stood;
    bin.m_stood = stands;
    if (bin.m_taken) power[bin.m_mains] += std::norm(bin.m_value) / 2;
  }
  const int best = power[1] > power[0] ? 1 : power[0] > 0 ? 0 : -1;
  m_active = best;
  if (best < 0) return;
  const size_t length = m_period[best];
  std::fill_n(m_hum.begin(), length, 0.f);
  for (const Bin& bin : m_bins) {
    if (bin.m_mains != best || !bin.m_taken) continue;
    // Over a period from a sample whose index is a multiple of it.
    const std::complex<double> step =
        std::polar(1.0, 2 * std::numbers::pi * bin.m_harmonic * kMainsHz[best] / m_rate);
    std::complex<double> phasor = bin.m_value;
    for (size_t i = 0; i < length; ++i) {
      m_hum[i] += static_cast<float>(phasor.real());
      phasor *= step;
    }
  }
}

void HumCanceller::Process(std::span<float> samples) {
  while (!samples.empty()) {
    const size_t n = static_cast<size_t>(
        std::min<int64_t>(static_cast<int64_t>(samples.size()), m_nextEstimate - m_seen));
    const std::span<float> part = samples.first(n);
    Decimate(part);
    if (m_active >= 0) {
      const size_t length = m_period[m_active];
      size_t at = static_cast<size_t>(m_seen % static_cast<int64_t>(length));
      for (size_t done = 0; done < n;) {
        const size_t run = std::min(n - done, length - at);
        for (size_t k = 0; k < run; ++k) part[done + k] -= m_hum[at + k];
        done += run;
        at = 0;
      }
    }
    samples = samples.subspan(n);
    m_seen += static_cast<int64_t>(n);
    if (m_seen == m_nextEstimate) {
      Estimate();
      m_nextEstimate += m_estimateEvery;
    }
  }
}

}  // namespace tavlin
