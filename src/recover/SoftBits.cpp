#include "recover/SoftBits.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "recover/KthSmallest.h"

namespace tavlin {

namespace {

constexpr int kRingCells = 8 * SoftBitStage::kBlockCells;
constexpr double kMadToSigma = 1.4826;  // median absolute deviation of a normal spread
constexpr double kLeastSpread = 0.08;   // of the level: a clean signal is not infinitely sure
constexpr double kLeastLevel = 1e-9;
constexpr double kNoiseMagnitude = 0.7979;  // mean |x| of a normal spread, in sigmas
constexpr int64_t kLocalCells = 3;  // a cell's own level: it and the cells this near on one side
// A half at least this much above the level either side, and this many
// spreads, was struck by an impulse; it and the cells from one before to
// kStrikeAfter after weigh nothing.
constexpr double kStrikeLevel = 1.6;
constexpr double kStrikeSpreads = 6;
constexpr int64_t kStrikeAfter = 2;
// Impulses struck lately, forgotten over some 2000 cells (three or four record
// copies): how often the tape is struck, whether or not a click was told
// from the signal.
const double kStrikeMemory = std::exp(-1.0 / 2048);
const double kStrikeRate = 1.0 / 2048;  // the count as impulses per cell
// Twice the spread of a mean of the 8 half-cell magnitudes of those cells.
constexpr double kLocalStray = 2 * 0.6 / 2.828;
// The chance that the signal is lost at a cell boundary (a dropout): there
// the half-cell integrals are noise, which the weights would state as sure.
constexpr double kLossChance = 1e-4;
const double kLogLoss = std::log(kLossChance);
const double kLogKept = std::log1p(-kLossChance);
// Weak boundaries nearby raise that chance at most a hundredfold: beside a
// clean dropout the signal is as sure as anywhere.
const double kLeastPresence = -std::log(100.0);

// log(1 + e^-d) for d >= 0; beyond 36 it is below a double's resolution of 1.
double Softplus(double d) {
  return d > 36 ? 0.0 : std::log1p(std::exp(-d));
}

double LogAddExp(double x, double y) {
  return std::max(x, y) + Softplus(std::fabs(x - y));
}

// How sure the polarity before a boundary is positive, from `evidence` (the
// weighed difference of the halves either side) and `energy` (what the
// signal would bring): either the signal is there, or it is lost and says
// nothing. `presence` is the log-likelihood that it is there, from the
// boundaries nearby: dropouts are stretches, not single cells.
double PolarityLlr(double evidence, double energy, double presence) {
  return LogAddExp(kLogKept + presence + evidence - energy, kLogLoss) -
         LogAddExp(kLogKept + presence - evidence - energy, kLogLoss);
}

// The log-likelihood that a boundary carries signal rather than noise alone,
// whatever its polarity.
double Presence(double evidence, double energy) {
  const double magnitude = std::fabs(evidence);
  return magnitude + Softplus(2 * magnitude) - std::numbers::ln2 - energy;
}

// The log-likelihood ratio that two polarities agree, from theirs.
double Agreement(double x, double y) {
  const double sign = (x < 0) != (y < 0) ? -1.0 : 1.0;
  return sign * std::min(std::fabs(x), std::fabs(y)) + Softplus(std::fabs(x + y)) -
         Softplus(std::fabs(x - y));
}

}  // namespace

SoftBitStage::SoftBitStage()
    : m_cells(kRingCells),
      m_weights(kRingCells),
      m_energies(kRingCells),
      m_strikeRates(kRingCells),
      m_shares(kRingCells),
      m_mask(kRingCells - 1),
      m_levels(3 * kBlockCells),
      m_spreads(6 * kBlockCells) {
  static_assert(std::has_single_bit(static_cast<unsigned>(kRingCells)));
}

void SoftBitStage::Restart() {
  m_eraseUntil = 0;
  m_count = 0;
  m_scaled = 0;
  m_emitted = 0;
  m_measured = 0;
}

void SoftBitStage::Push(const TrackedCell* cells, size_t count, std::vector<SoftBit>& out) {
  while (count > 0) {
    // Never overwrite a cell not yet emitted or still inside a scale window.
    const size_t room = static_cast<size_t>(kRingCells - 4 * kBlockCells) -
                        static_cast<size_t>(m_count - m_emitted);
    const size_t take = std::min(count, room);
    for (size_t k = 0; k < take; ++k) m_cells[static_cast<size_t>(m_count++) & m_mask] = cells[k];
    cells += take;
    count -= take;
    ScaleBlocks(false);
    Emit(false, out);
  }
}

void SoftBitStage::Finish(std::vector<SoftBit>& out) {
  ScaleBlocks(true);
  Emit(true, out);
}

void SoftBitStage::ScaleBlocks(bool final) {
  while (m_scaled < m_count && (final || m_count >= m_scaled + 2 * kBlockCells)) {
    const int64_t from = std::max<int64_t>(0, m_scaled - kBlockCells);
    const int64_t to = std::min(m_count, m_scaled + 2 * kBlockCells);
    // The level and the spread are medians over every other cell of a long
    // block: as sure as over all of them, at half the cost.
    const size_t stride = to - from >= kBlockCells ? 2 : 1;
    const size_t n = static_cast<size_t>(to - from) / stride;
    double total = 0;
    for (size_t k = 0; k < n; ++k) {
      const TrackedCell& cell = CellAt(from + static_cast<int64_t>(k * stride));
      m_levels[k] = 0.5f * (std::fabs(cell.m_first) + std::fabs(cell.m_second));
      total += m_levels[k];
    }
    const double meanLevel = total / static_cast<double>(n);
    float* levels = m_levels.data();
    double level = KthSmallest(levels, n, n / 2);
    if (level <= 0) level = kLeastLevel;
    for (size_t k = 0; k < n; ++k) {
      const TrackedCell& cell = CellAt(from + static_cast<int64_t>(k * stride));
      m_spreads[2 * k] = static_cast<float>(std::fabs(std::fabs(cell.m_first) - level));
      m_spreads[2 * k + 1] = static_cast<float>(std::fabs(std::fabs(cell.m_second) - level));
    }
    const double spreadAll = kMadToSigma * KthSmallest(m_spreads.data(), 2 * n, n);
    // Part of that spread is noise added to the signal, part the signal's
    // own unevenness (each half's level depends on its neighbours), which
    // shrinks with the signal in a dip. The halves of one cell are alike
    // but for the noise: their difference bounds what was added.
    // (Measured on the block's own cells: enough for a bound.)
    const int64_t own = std::min(m_count, m_scaled + kBlockCells) - m_scaled;
    const size_t m = static_cast<size_t>(own);
    for (size_t k = 0; k < m; ++k) {
      const TrackedCell& cell = CellAt(m_scaled + static_cast<int64_t>(k));
      m_levels[k] = std::fabs(std::fabs(cell.m_first) - std::fabs(cell.m_second));
    }
    const double noise =
        std::min(spreadAll, kMadToSigma * KthSmallest(levels, m, m / 2) / std::numbers::sqrt2);
    const double uneven = std::sqrt(std::max(0.0, spreadAll * spreadAll - noise * noise)) / level;
    // The level may dip for a few cells (a crease, worn oxide) while the
    // noise stays: there the signal is weaker, not gone. A cell's level is
    // the block's, scaled by where the mean magnitude of the cells around it
    // lies between that of noise alone and the block's (less what that mean
    // strays by noise alone, so that noise does not make dips).
    const double noiseOnly = kNoiseMagnitude * noise;
    const double stray = kLocalStray * noise;
    const double span = meanLevel - noiseOnly;
    const int64_t end = std::min(m_count, m_scaled + kBlockCells);
    const int64_t first = m_scaled;
    const auto magnitude = [this](int64_t i) {
      const TrackedCell& cell = CellAt(i);
      return 0.5 * (std::fabs(cell.m_first) + std::fabs(cell.m_second));
    };
    // The cells on either side are taken apart, and the weaker side counts:
    // at the edge of a dip its cells are seen as low as they are.
    const auto sideMean = [&](int64_t from, int64_t to) {
      from = std::max<int64_t>(0, from);
      to = std::min(m_count, to);
      double sum = 0;
      for (int64_t i = from; i < to; ++i) sum += magnitude(i);
      return sum / static_cast<double>(std::max<int64_t>(to - from, 1));
    };
    const auto erase = [this](int64_t i) {
      m_shares[static_cast<size_t>(i) & m_mask] = 0.f;
      m_weights[static_cast<size_t>(i) & m_mask] = 0.f;
      m_energies[static_cast<size_t>(i) & m_mask] = 0.f;
    };
    for (int64_t i = first; i < end; ++i) {
      m_strikes *= kStrikeMemory;
      const double before = sideMean(i - kLocalCells, i + 1);
      const double after = sideMean(i, i + kLocalCells + 1);
      // A click: a half far above the level on both sides. What the
      // impulse and its ringing touch says nothing of the bits there.
      const TrackedCell& cell = CellAt(i);
      const double peak = std::max(std::fabs(cell.m_first), std::fabs(cell.m_second));
      const double reference = std::max({level, before, after});
      const double referenceSpread =
          std::max(std::sqrt(noise * noise + uneven * uneven * reference * reference),
                   kLeastSpread * reference);
      if (peak > kStrikeLevel * reference && peak - reference > kStrikeSpreads * referenceSpread) {
        if (i > m_emitted) erase(i - 1);
        if (i >= m_eraseUntil) m_strikes += 1;
        m_eraseUntil = std::max(m_eraseUntil, i + kStrikeAfter + 1);
      }
      m_strikeRates[static_cast<size_t>(i) & m_mask] = static_cast<float>(m_strikes * kStrikeRate);
      if (i < m_eraseUntil) {
        erase(i);
        continue;
      }
      const double around = std::min(before, after);
      double local = level;
      if (span > 0) {
        const double share = (around + stray - noiseOnly) / span;
        local = level * std::clamp(share, 0.0, 1.0);
      }
      m_shares[static_cast<size_t>(i) & m_mask] = static_cast<float>(local / level);
      // A clean signal is not infinitely sure, at any level.
      const double spread = std::max({std::sqrt(noise * noise + uneven * uneven * local * local),
                                      kLeastSpread * local, kLeastLevel});
      const double weight = local / (spread * spread);
      m_weights[static_cast<size_t>(i) & m_mask] = static_cast<float>(weight);
      m_energies[static_cast<size_t>(i) & m_mask] = static_cast<float>(weight * local / 2);
    }
    m_scaled = end;
  }
}

void SoftBitStage::Measure(int64_t boundary) {
  Boundary& measured = m_boundaries[static_cast<size_t>(boundary) & kBoundaryMask];
  measured.m_evidence = 0;
  measured.m_energy = 0;
  if (boundary > 0) {
    const size_t before = static_cast<size_t>(boundary - 1) & m_mask;
    measured.m_evidence += m_weights[before] * m_cells[before].m_second;
    measured.m_energy += m_energies[before];
  }
  if (boundary < m_count) {
    const size_t after = static_cast<size_t>(boundary) & m_mask;
    measured.m_evidence -= m_weights[after] * m_cells[after].m_first;
    measured.m_energy += m_energies[after];
  }
  measured.m_presence = Presence(measured.m_evidence, measured.m_energy);
}

double SoftBitStage::Polarity(int64_t boundary) const {
  // Signal on the weaker side: two boundaries back, two on.
  double sides[2] = {0, 0};
  int counted[2] = {0, 0};
  for (int k = 1; k <= kPresenceBoundaries; ++k) {
    const int64_t near[2] = {boundary - k, boundary + k};
    for (int side = 0; side < 2; ++side) {
      if (near[side] < 0 || near[side] > m_count) continue;
      sides[side] += m_boundaries[static_cast<size_t>(near[side]) & kBoundaryMask].m_presence;
      ++counted[side];
    }
  }
  const double nearest = counted[0] == 0   ? sides[1]
                         : counted[1] == 0 ? sides[0]
                                           : std::min(sides[0], sides[1]);
  const double presence = std::max(kLeastPresence, nearest);
  const Boundary& here = m_boundaries[static_cast<size_t>(boundary) & kBoundaryMask];
  return PolarityLlr(here.m_evidence, here.m_energy, presence);
}

double SoftBitStage::Trust(int64_t boundary) const {
  // In a dip to below this share of the level, the level a cell is weighed
  // at is a guess from a few cells, and noise there may pass for signal:
  // its polarities are stated at this share of what they weigh.
  constexpr float kDipShare = 0.5f;
  constexpr double kDipTrust = 0.625;
  const auto share = [this](int64_t i) {
    return i < 0 || i >= m_count ? 1.f : m_shares[static_cast<size_t>(i) & m_mask];
  };
  return std::min(share(boundary - 1), share(boundary)) < kDipShare ? kDipTrust : 1.0;
}

void SoftBitStage::Emit(bool final, std::vector<SoftBit>& out) {
  // A cell needs its end boundary and the boundaries beyond it weighed.
  const int64_t last = final ? m_count : m_scaled - 1 - kPresenceBoundaries;
  for (; m_emitted < last; ++m_emitted) {
    const int64_t i = m_emitted;
    const int64_t needed = std::min(i + 1 + kPresenceBoundaries, m_count);
    for (; m_measured <= needed; ++m_measured) Measure(m_measured);
    if (i == 0) m_startPolarity = Polarity(0);
    const double endPolarity = Polarity(i + 1);
    const double llr = Agreement(m_startPolarity, endPolarity);
    out.push_back(SoftBit{static_cast<float>(llr), CellAt(i).m_start,
                          m_strikeRates[static_cast<size_t>(i) & m_mask],
                          static_cast<float>(m_startPolarity * Trust(i)),
                          static_cast<float>(endPolarity * Trust(i + 1))});
    m_startPolarity = endPolarity;
  }
}

}  // namespace tavlin
