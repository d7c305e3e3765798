#include "recover/SoftBits.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace tavlin {

namespace {

constexpr int kRingCells = 8 * SoftBitStage::kBlockCells;
constexpr double kMadToSigma = 1.4826;  // median absolute deviation of a normal spread
constexpr double kLeastSpread = 0.08;   // of the level: a clean signal is not infinitely sure
constexpr double kLeastLevel = 1e-9;

}  // namespace

SoftBitStage::SoftBitStage()
    : m_cells(kRingCells),
      m_weights(kRingCells),
      m_mask(kRingCells - 1),
      m_levels(3 * kBlockCells),
      m_spreads(6 * kBlockCells) {
  static_assert(std::has_single_bit(static_cast<unsigned>(kRingCells)));
}

void SoftBitStage::Restart() {
  m_count = 0;
  m_scaled = 0;
  m_emitted = 0;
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
    const size_t n = static_cast<size_t>(to - from);
    for (size_t k = 0; k < n; ++k) {
      const TrackedCell& cell = CellAt(from + static_cast<int64_t>(k));
      m_levels[k] = 0.5f * (std::fabs(cell.m_first) + std::fabs(cell.m_second));
    }
    std::nth_element(m_levels.begin(), m_levels.begin() + static_cast<std::ptrdiff_t>(n / 2),
                     m_levels.begin() + static_cast<std::ptrdiff_t>(n));
    double level = m_levels[n / 2];
    if (level <= 0) level = kLeastLevel;
    for (size_t k = 0; k < n; ++k) {
      const TrackedCell& cell = CellAt(from + static_cast<int64_t>(k));
      m_spreads[2 * k] = static_cast<float>(std::fabs(std::fabs(cell.m_first) - level));
      m_spreads[2 * k + 1] = static_cast<float>(std::fabs(std::fabs(cell.m_second) - level));
    }
    std::nth_element(m_spreads.begin(), m_spreads.begin() + static_cast<std::ptrdiff_t>(n),
                     m_spreads.begin() + static_cast<std::ptrdiff_t>(2 * n));
    const double spread = std::max(kMadToSigma * m_spreads[n], kLeastSpread * level);
    const float weight = static_cast<float>(level / (spread * spread));
    const int64_t end = std::min(m_count, m_scaled + kBlockCells);
    for (int64_t i = m_scaled; i < end; ++i) m_weights[static_cast<size_t>(i) & m_mask] = weight;
    m_scaled = end;
  }
}

void SoftBitStage::Emit(bool final, std::vector<SoftBit>& out) {
  const int64_t last = final ? m_count : m_scaled - 1;
  for (; m_emitted < last; ++m_emitted) {
    const int64_t i = m_emitted;
    const TrackedCell& cell = CellAt(i);
    const double w = m_weights[static_cast<size_t>(i) & m_mask];
    // Evidence on the polarity of the second half before each boundary.
    double before = -w * cell.m_first;
    if (i > 0) before += m_weights[static_cast<size_t>(i - 1) & m_mask] * CellAt(i - 1).m_second;
    double after = w * cell.m_second;
    if (i + 1 < m_count) {
      after -= m_weights[static_cast<size_t>(i + 1) & m_mask] * CellAt(i + 1).m_first;
    }
    const double llr = std::fabs(before + after) - std::fabs(before - after);
    out.push_back(SoftBit{static_cast<float>(llr), cell.m_start});
  }
}

}  // namespace tavlin
