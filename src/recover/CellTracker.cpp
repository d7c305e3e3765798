#include "recover/CellTracker.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace tavlin {

namespace {

constexpr double kPhaseGain = 0.12;        // share of the measured offset the clock moves by
constexpr double kPeriodGain = 0.006;      // share of it the cell length moves by
constexpr double kPeriodRange = 0.3;       // the cell length stays within 30 % of nominal
constexpr double kEdgeOffsetScale = 0.75;  // offset per unit of edge imbalance, in quarter cells
constexpr double kWeakLevel = 0.3;         // a cell below this share of the running level is weak
constexpr double kSilentLevel = 0.15;      // ... and below this, silent
constexpr double kEdgeLevel = 0.4;         // an edge weaker than this share is not used
constexpr double kRunningWeight = 0.02;    // weight of a new cell in the running levels
constexpr double kLookAhead = 1.3;         // cells of signal needed beyond a cell's start
constexpr double kStrongerLevel = 4;       // a signal this many times the level is another one
constexpr int kStrongerCells = 24;         // ... once it has lasted this many cells

}  // namespace

namespace {

// The integral is summed in whole numbers of this much of a sample's unit:
// exact, and a sum needs no more time than the add. The signal has no DC, so
// the integral stays small.
constexpr double kIntegralScale = 1099511627776.0;  // 2^40
static_assert(RunningIntegral::kUnit == 1 / kIntegralScale);

}  // namespace

RunningIntegral::RunningIntegral(size_t span) {
  const size_t size = std::bit_ceil(std::max<size_t>(span, 2));
  m_sums.assign(size, 0);
  m_mask = size - 1;
}

void RunningIntegral::Restart(int64_t first) {
  m_first = first;
  m_end = first;
  m_sums[static_cast<size_t>(first) & m_mask] = 0;
}

void RunningIntegral::Append(const float* samples, size_t count) {
  int64_t sum = m_sums[static_cast<size_t>(m_end) & m_mask];
  size_t at = static_cast<size_t>(m_end);
  // A float times a power of two is exact in float: the same whole numbers.
  const float scale = static_cast<float>(kIntegralScale);
  for (size_t k = 0; k < count; ++k) {
    sum += static_cast<int64_t>(samples[k] * scale);
    m_sums[++at & m_mask] = sum;
  }
  m_end += static_cast<int64_t>(count);
}

CellTracker::CellTracker(double nominalCell) : m_nominal(nominalCell) {}

void CellTracker::Start(double start, double period) {
  m_time = start;
  m_period = std::clamp(period, (1 - kPeriodRange) * m_nominal, (1 + kPeriodRange) * m_nominal);
  m_level = -1;
  m_edge = -1;
  m_silent = 0;
  m_ended = false;
  m_stronger = 0;
  m_followed = 0;
}

size_t CellTracker::Follow(const RunningIntegral& signal, std::vector<TrackedCell>& cells,
                           bool last) {
  const double reach = static_cast<double>(signal.End()) + (last ? 1e-9 : 0.0);
  const double lookAhead = last ? 1.0 : kLookAhead;
  const double shortest = (1 - kPeriodRange) * m_nominal;
  const double longest = (1 + kPeriodRange) * m_nominal;
  size_t appended = 0;
  while (!m_ended && m_time + lookAhead * m_period < reach) {
    const double t = m_time;
    const double period = m_period;
    const double half = period / 2;
    const double quarter = period / 4;
    const double before = signal.At(t - quarter);
    const double at = signal.At(t);
    const double after = signal.At(t + quarter);
    const double midBefore = signal.At(t + half - quarter);
    const double mid = signal.At(t + half);
    const double midAfter = signal.At(t + half + quarter);
    const double end = signal.At(t + period);

    TrackedCell cell;
    cell.m_start = t;
    cell.m_period = static_cast<float>(period);
    cell.m_first = static_cast<float>(mid - at);
    cell.m_second = static_cast<float>(end - mid);
    const double a = mid - at;
    const double b = end - mid;
    const double strength = std::fabs(a) + std::fabs(b);
    if (m_level < 0) m_level = strength;
    ++m_followed;
    if (m_endOnStronger && m_followed > kStrongerCells) {
      if (m_stronger == 0 && strength > kStrongerLevel * m_level) {
        m_strongerFrom = t;
        m_strongerLevel = m_level;
        m_stronger = 1;
      } else if (m_stronger > 0) {
        m_stronger = strength > kStrongerLevel * m_strongerLevel ? m_stronger + 1 : 0;
      }
      if (m_stronger >= kStrongerCells) {
        m_ended = true;
        m_time = m_strongerFrom;
        break;
      }
    }
    const bool weak = strength < kWeakLevel * m_level;
    if (!weak) m_level += kRunningWeight * (strength - m_level);

    if (strength < kSilentLevel * m_level) {
      m_held[static_cast<size_t>(m_silent)] = cell;
      if (++m_silent > kSilentCellsToEnd) {
        m_ended = true;
        m_time = t + period;
        break;
      }
    } else {
      cells.insert(cells.end(), m_held.begin(), m_held.begin() + m_silent);
      appended += static_cast<size_t>(m_silent);
      m_silent = 0;
      cells.push_back(cell);
      ++appended;
    }

    // The cell's leading edge, and for a one its middle edge: the imbalance
    // of the quarter cells either side tells how far off the loop's clock is.
    const double leadBefore = at - before;
    const double leadAfter = after - at;
    const double imbalance = leadBefore - leadAfter;
    if (m_edge < 0) m_edge = std::fabs(imbalance);
    double offset = 0;
    int used = 0;
    if (!weak && std::fabs(imbalance) > kEdgeLevel * m_edge) {
      m_edge += kRunningWeight * (std::fabs(imbalance) - m_edge);
      offset -= kEdgeOffsetScale * quarter * (leadBefore + leadAfter) / imbalance;
      ++used;
      if (a * b < 0) {
        const double midLeadBefore = mid - midBefore;
        const double midLeadAfter = midAfter - mid;
        const double midImbalance = midLeadBefore - midLeadAfter;
        if (std::fabs(midImbalance) > kEdgeLevel * m_edge) {
          offset -= kEdgeOffsetScale * quarter * (midLeadBefore + midLeadAfter) / midImbalance;
          ++used;
        }
      }
    }
    if (used > 0) {
      offset = std::clamp(offset / used, -quarter, quarter);
      m_time = t + period - kPhaseGain * offset;
      m_period = std::clamp(period - kPeriodGain * offset, shortest, longest);
    } else {
      m_time = t + period;
    }
  }
  return appended;
}

double EyeQuality(const TrackedCell* cells, size_t count) {
  if (count == 0) return 0;
  double smaller = 0;
  double energy = 0;
  for (size_t i = 0; i < count; ++i) {
    const double a = cells[i].m_first;
    const double b = cells[i].m_second;
    smaller += std::min(std::fabs(a), std::fabs(b));
    energy += 0.5 * (a * a + b * b);
  }
  const double n = static_cast<double>(count);
  // Halves of 1 and -0.5 give 0.5 / sqrt(0.625), about 0.63; the 1e-30 keeps silence from dividing
  // zero by zero.
  return smaller / n / std::sqrt(energy / n + 1e-30);
}

}  // namespace tavlin
