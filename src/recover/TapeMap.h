#pragma once
// Gathers the tape map while the recording is read: the level of every
// stretch and the speed of the cells followed in it. The map keeps at most
// kTapeMapPoints points: when the recording outgrows them, neighbours are
// merged and every point covers twice as long.

#include <cstdint>
#include <vector>

#include "recover/RecoverTypes.h"

namespace tavlin {

class TapeMapBuilder {
 public:
  explicit TapeMapBuilder(double sampleRate);

  // Samples first .. first + count - 1 of the recording, DC removed.
  void AddLevel(int64_t first, const float* samples, size_t count);
  // A cell followed from `start` for `period` samples.
  void AddCell(double start, double period, double speedPercent);

  // The map so far, and the length of one point's stretch in seconds.
  void Fill(RecoveredTape& tape) const;

 private:
  struct Stretch {
    double m_squares = 0;
    int64_t m_samples = 0;
    double m_speed = 0;     // sum over cells
    double m_followed = 0;  // samples covered by cells
    int64_t m_cells = 0;
  };
  Stretch& At(int64_t sample);

  double m_rate;
  int64_t m_step;  // samples per point
  std::vector<Stretch> m_points;
};

}  // namespace tavlin
