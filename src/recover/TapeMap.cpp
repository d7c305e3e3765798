#include "recover/TapeMap.h"

#include <algorithm>
#include <cmath>

namespace tavlin {

TapeMapBuilder::TapeMapBuilder(double sampleRate)
    : m_rate(sampleRate), m_step(std::max<int64_t>(1, std::llround(sampleRate))) {
  m_points.reserve(kTapeMapPoints);
}

TapeMapBuilder::Stretch& TapeMapBuilder::At(int64_t sample) {
  int64_t index = std::max<int64_t>(0, sample) / m_step;
  while (index >= kTapeMapPoints) {
    // Merge neighbours: the map covers twice as much per point.
    for (size_t k = 0; k < m_points.size(); ++k) {
      Stretch merged = m_points[k];
      if (k % 2 == 0 && k + 1 < m_points.size()) {
        const Stretch& next = m_points[k + 1];
        merged.m_squares += next.m_squares;
        merged.m_samples += next.m_samples;
        merged.m_speed += next.m_speed;
        merged.m_followed += next.m_followed;
        merged.m_cells += next.m_cells;
      }
      if (k % 2 == 0) m_points[k / 2] = merged;
    }
    m_points.resize((m_points.size() + 1) / 2);
    m_step *= 2;
    index = std::max<int64_t>(0, sample) / m_step;
  }
  if (index >= static_cast<int64_t>(m_points.size())) {
    m_points.resize(static_cast<size_t>(index) + 1);
  }
  return m_points[static_cast<size_t>(index)];
}

void TapeMapBuilder::AddLevel(int64_t first, const float* samples, size_t count) {
  size_t done = 0;
  while (done < count) {
    const int64_t at = first + static_cast<int64_t>(done);
    Stretch& point = At(at);
    const int64_t pointEnd = (at / m_step + 1) * m_step;
    const size_t n = std::min(count - done, static_cast<size_t>(pointEnd - at));
    // Eight sums side by side, so that the additions need not wait on
    // each other.
    float partial[8] = {};
    const float* in = samples + done;
    size_t k = 0;
    for (; k + 8 <= n; k += 8) {
      for (int j = 0; j < 8; ++j) partial[j] += in[k + j] * in[k + j];
    }
    double squares = 0;
    for (; k < n; ++k) squares += in[k] * in[k];
    for (float p : partial) squares += p;
    point.m_squares += squares;
    point.m_samples += static_cast<int64_t>(n);
    done += n;
  }
}

void TapeMapBuilder::AddCell(double start, double period, double speedPercent) {
  Stretch& point = At(static_cast<int64_t>(start));
  point.m_speed += speedPercent;
  point.m_followed += period;
  ++point.m_cells;
}

void TapeMapBuilder::Fill(RecoveredTape& tape) const {
  tape.m_map.clear();
  tape.m_map.reserve(m_points.size());
  for (const Stretch& stretch : m_points) {
    TapeMapPoint point;
    if (stretch.m_samples > 0) {
      point.m_level = static_cast<float>(std::sqrt(stretch.m_squares / stretch.m_samples));
    }
    if (stretch.m_cells > 0) {
      point.m_speedPercent = static_cast<float>(stretch.m_speed / stretch.m_cells);
    }
    point.m_followed =
        static_cast<float>(std::min(1.0, stretch.m_followed / static_cast<double>(m_step)));
    tape.m_map.push_back(point);
  }
  tape.m_mapStepSeconds = static_cast<double>(m_step) / m_rate;
}

}  // namespace tavlin
