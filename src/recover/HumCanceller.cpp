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
// Estimates come this often (no shorter than a stretch, so that each stretch
// was put out under the estimate before). Between two, a harmonic 0.5 % off
// turns less than half a cycle, so its phase advance tells its frequency.
constexpr double kEstimateSeconds = 0.1;
// A harmonic is hum when its power stands this far above the mean of the
// frequencies half-way between harmonics (10 dB).
constexpr double kStandOut = 10;
// The frequency followed stays this close to the nominal one.
constexpr double kMostOff = 0.005;
// A harmonic whose phase advance differs from the offset found by more than
// this share of a cycle is not taken.
constexpr double kMostAstray = 0.05;
// A subtraction must lower a harmonic's power above the floor (the
// frequencies between harmonics) to this share of the input's, summed
// leakily over the stretches since it was taken (kJudgedDecay) and from the
// kJudgedLeast-th on, or the harmonic is left alone for kHeld estimates,
// doubled at each further time up to kHeldMost. The sums ride over a click
// or a noisy stretch; a share of 0.5 (3 dB) cost a worn chain with 10 dB
// noise and clicks the canceller's gain, weak harmonics there being
// lowered by less.
constexpr double kMustLeave = 0.9;
constexpr int64_t kHeld = 40;
constexpr double kJudgedDecay = 0.7;
constexpr int kJudgedLeast = 3;
constexpr int64_t kHeldMost = 640;
// One cycle of the waveform subtracted, in points (linear interpolation
// between them errs by less than -50 dB at the top harmonic).
constexpr size_t kCyclePoints = 512;

}  // namespace

HumCanceller::HumCanceller(double rate)
    : m_rate(rate),
      m_every(std::max<size_t>(1, static_cast<size_t>(rate / kDecimatedRate))),
      m_nextEstimate(static_cast<int64_t>(kStretch * m_every)),
      m_estimateEvery(std::max(static_cast<int64_t>(kEstimateSeconds * rate),
                               static_cast<int64_t>(kStretch * m_every))) {
  m_in.m_ring.assign(kStretch, 0.f);
  m_out.m_ring.assign(kStretch, 0.f);
  const auto bin = [&](int mains, int harmonic, double hz) {
    const double every = static_cast<double>(m_every);
    const double gain = std::sin(std::numbers::pi * hz * every / rate) /
                        (every * std::sin(std::numbers::pi * hz / rate));
    m_bins.push_back({mains, harmonic, hz, gain, {}, {}, {}});
  };
  for (int m = 0; m < 2; ++m) {
    const double hz = kMainsHz[m];
    for (int k = kFirstHarmonic; k * hz <= kHumTopHz; ++k) {
      bin(m, k, k * hz);
      bin(m, 0, (k - 0.5) * hz);
    }
  }
  const double decimated = rate / static_cast<double>(m_every);
  m_basis.resize(m_bins.size() * kStretch);
  for (size_t q = 0; q < kStretch; ++q) {
    const double window =
        0.5 - 0.5 * std::cos(2 * std::numbers::pi * (static_cast<double>(q) + 0.5) / kStretch);
    m_weights += window;
    for (size_t b = 0; b < m_bins.size(); ++b) {
      const double cycles = m_bins[b].m_hz * static_cast<double>(q) / decimated;
      m_basis[b * kStretch + q] = static_cast<std::complex<float>>(
          std::polar(window, -2 * std::numbers::pi * (cycles - std::floor(cycles))));
    }
  }
  m_hum.assign(kCyclePoints + 1, 0.f);
}

void HumCanceller::Decimate(Decimated& into, std::span<const float> samples) const {
  while (!samples.empty()) {
    const size_t take = std::min(samples.size(), m_every - into.m_inPartial);
    // Added one by one, so that how the stream is cut does not matter.
    float sum = into.m_partial;
    for (size_t k = 0; k < take; ++k) sum += samples[k];
    into.m_partial = sum;
    into.m_inPartial += take;
    samples = samples.subspan(take);
    if (into.m_inPartial == m_every) {
      into.m_ring[static_cast<size_t>(into.m_count) % kStretch] =
          into.m_partial / static_cast<float>(m_every);
      ++into.m_count;
      into.m_partial = 0;
      into.m_inPartial = 0;
    }
  }
}

template <typename Wanted, typename Store>
void HumCanceller::Measure(const Decimated& from, Wanted wanted, Store store) {
  const int64_t first = from.m_count - static_cast<int64_t>(kStretch);
  const size_t start = static_cast<size_t>(first) % kStretch;
  // The first decimated sample's centre, in input samples.
  const double at = static_cast<double>(first) * static_cast<double>(m_every) +
                    (static_cast<double>(m_every) - 1) / 2;
  for (size_t b = 0; b < m_bins.size(); ++b) {
    Bin& bin = m_bins[b];
    if (!wanted(bin)) continue;
    const std::complex<float>* basis = m_basis.data() + b * kStretch;
    float re = 0, im = 0;
    for (size_t q = 0; q < kStretch; ++q) {
      const float x = from.m_ring[(start + q) % kStretch];
      re += x * basis[q].real();
      im += x * basis[q].imag();
    }
    const double cycles = bin.m_hz * at / m_rate;
    const std::complex<double> turn =
        std::polar(1.0, -2 * std::numbers::pi * (cycles - std::floor(cycles)));
    store(bin, std::complex<double>(re, im) * turn * (2 / (m_weights * bin.m_gain)));
  }
}

void HumCanceller::Estimate() {
  if (m_in.m_count < static_cast<int64_t>(kStretch)) return;
  ++m_estimates;
  const int wasActive = m_active;

  // What the last estimate's subtraction did in this stretch: the output
  // against the input, at each harmonic it took.
  Measure(
      m_out, [&](const Bin& bin) { return bin.m_taken && bin.m_mains == wasActive; },
      [](Bin& bin, std::complex<double> value) { bin.m_out = value; });
  Measure(
      m_in, [](const Bin&) { return true; },
      [](Bin& bin, std::complex<double> value) {
        bin.m_before = bin.m_value;
        bin.m_value = value;
      });
  double floor[2] = {0, 0};
  int between[2] = {0, 0};
  for (const Bin& bin : m_bins) {
    if (bin.m_harmonic == 0) {
      floor[bin.m_mains] += std::norm(bin.m_value);
      ++between[bin.m_mains];
    }
  }
  for (Bin& bin : m_bins) {
    if (!bin.m_taken || bin.m_mains != wasActive) {
      bin.m_inPower = bin.m_outPower = bin.m_floorPower = 0;
      bin.m_judged = 0;
      continue;
    }
    bin.m_inPower = kJudgedDecay * bin.m_inPower + std::norm(bin.m_value);
    bin.m_outPower = kJudgedDecay * bin.m_outPower + std::norm(bin.m_out);
    bin.m_floorPower =
        kJudgedDecay * bin.m_floorPower + floor[bin.m_mains] / std::max(between[bin.m_mains], 1);
    if (++bin.m_judged >= kJudgedLeast &&
        bin.m_outPower - bin.m_floorPower > kMustLeave * (bin.m_inPower - bin.m_floorPower)) {
      ++bin.m_strikes;
      bin.m_heldUntil = m_estimates + std::min(kHeldMost, kHeld << std::min(bin.m_strikes - 1, 4));
    }
  }

  // Per mains: the harmonics standing out of the frequencies between them,
  // in this stretch and the one before (hum stays; a dip's or a click's
  // spread does not).
  double turned[2] = {0, 0};  // weighted sums of the harmonics' frequency offsets
  double weight[2] = {0, 0};
  const double interval = static_cast<double>(m_estimateEvery) / m_rate;
  const auto standsNow = [&](const Bin& bin) {
    return std::norm(bin.m_value) >
           kStandOut * floor[bin.m_mains] / std::max(between[bin.m_mains], 1);
  };
  for (const Bin& bin : m_bins) {
    if (bin.m_harmonic == 0 || !bin.m_stood || !standsNow(bin)) continue;
    // The phase advance between the two stretches, as an offset of the
    // fundamental; weighted by how finely it tells it.
    const std::complex<double> advance = bin.m_value * std::conj(bin.m_before);
    const double w = std::abs(advance) * bin.m_harmonic;
    turned[bin.m_mains] +=
        w * std::arg(advance) / (2 * std::numbers::pi * bin.m_harmonic * interval);
    weight[bin.m_mains] += w;
  }
  for (int m = 0; m < 2; ++m) {
    if (weight[m] > 0) {
      m_offset[m] =
          std::clamp(turned[m] / weight[m], -kMostOff * kMainsHz[m], kMostOff * kMainsHz[m]);
    }
  }
  // Taken: a harmonic that stood out twice, is not held, and turned as the
  // offset found says (hum further off than followed turns each harmonic
  // its own way, and would be subtracted at the wrong frequency).
  double power[2] = {0, 0};
  for (Bin& bin : m_bins) {
    if (bin.m_harmonic == 0) continue;
    const bool stands = standsNow(bin);
    const std::complex<double> advance =
        bin.m_value * std::conj(bin.m_before) *
        std::polar(1.0, -2 * std::numbers::pi * bin.m_harmonic * m_offset[bin.m_mains] * interval);
    const bool follows = std::fabs(std::arg(advance)) < 2 * std::numbers::pi * kMostAstray;
    bin.m_taken = stands && bin.m_stood && follows && m_estimates >= bin.m_heldUntil;
    bin.m_stood = stands;
    if (bin.m_taken) power[bin.m_mains] += std::norm(bin.m_value) / 2;
  }
  const int best = power[1] > power[0] ? 1 : power[0] > 0 ? 0 : -1;
  m_active = best;
  if (best < 0) return;

  // One cycle of the fundamental as found, from the stretch's centre.
  const double centre = static_cast<double>(m_in.m_count - static_cast<int64_t>(kStretch)) *
                            static_cast<double>(m_every) +
                        (static_cast<double>(kStretch * m_every) - 1) / 2;
  std::fill(m_hum.begin(), m_hum.end(), 0.f);
  for (const Bin& bin : m_bins) {
    if (bin.m_mains != best || !bin.m_taken) continue;
    const double cycles = bin.m_hz * centre / m_rate;
    std::complex<double> phasor =
        bin.m_value * std::polar(1.0, 2 * std::numbers::pi * (cycles - std::floor(cycles)));
    const std::complex<double> step =
        std::polar(1.0, 2 * std::numbers::pi * bin.m_harmonic / static_cast<double>(kCyclePoints));
    for (size_t i = 0; i <= kCyclePoints; ++i) {
      m_hum[i] += static_cast<float>(phasor.real());
      phasor *= step;
    }
  }
  const double hz = kMainsHz[best] + m_offset[best];
  m_advance = hz / m_rate;
  const double since = (static_cast<double>(m_seen) - centre) * m_advance;
  m_phase = since - std::floor(since);
}

void HumCanceller::Subtract(std::span<float> part) {
  const double points = static_cast<double>(kCyclePoints);
  double phase = m_phase;
  for (float& sample : part) {
    const double at = phase * points;
    const size_t i = std::min(static_cast<size_t>(at), kCyclePoints - 1);
    const float within = static_cast<float>(at - static_cast<double>(i));
    sample -= m_hum[i] + within * (m_hum[i + 1] - m_hum[i]);
    phase += m_advance;
    if (phase >= 1) phase -= 1;
  }
  m_phase = phase;
}

void HumCanceller::Process(std::span<float> samples) {
  while (!samples.empty()) {
    const size_t n = static_cast<size_t>(
        std::min<int64_t>(static_cast<int64_t>(samples.size()), m_nextEstimate - m_seen));
    const std::span<float> part = samples.first(n);
    Decimate(m_in, part);
    if (m_active >= 0) Subtract(part);
    Decimate(m_out, part);
    samples = samples.subspan(n);
    m_seen += static_cast<int64_t>(n);
    if (m_seen == m_nextEstimate) {
      Estimate();
      m_nextEstimate += m_estimateEvery;
    }
  }
}

}  // namespace tavlin
