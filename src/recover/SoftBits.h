#pragma once
// Soft decisions: how likely each cell is a one, as a log-likelihood ratio in
// nats. Every cell begins with a change of polarity, so the polarity of a
// cell's second half must be undone at the start of the next; a one keeps the
// polarity across its own boundary pair, a zero turns it. The half-cell
// integrals are weighed by the level and spread of the signal around them.

#include <cstdint>
#include <vector>

#include "recover/CellTracker.h"

namespace tavlin {

// One cell's soft bit: positive for a one.
struct SoftBit {
  float m_llr = 0;
  double m_time = 0;  // start of the cell, in samples
};

// Turns the cells of one followed stretch into soft bits. The scale of the
// half-cell integrals is measured per block of kBlockCells over the block and
// its neighbours, so soft bits come out about two blocks after their cells.
class SoftBitStage {
 public:
  static constexpr int kBlockCells = 256;

  SoftBitStage();

  void Restart();
  // Takes cells and appends the soft bits that became ready.
  void Push(const TrackedCell* cells, size_t count, std::vector<SoftBit>& out);
  // The stretch ended: appends the rest.
  void Finish(std::vector<SoftBit>& out);

 private:
  void ScaleBlocks(bool final);
  void Emit(bool final, std::vector<SoftBit>& out);
  const TrackedCell& CellAt(int64_t i) const { return m_cells[static_cast<size_t>(i) & m_mask]; }

  std::vector<TrackedCell> m_cells;  // ring
  std::vector<float> m_weights;      // ring: the weight of each cell's integrals
  size_t m_mask;
  int64_t m_count = 0;   // cells taken
  int64_t m_scaled = 0;  // cells whose weight is known
  int64_t m_emitted = 0;
  std::vector<float> m_levels;   // scratch
  std::vector<float> m_spreads;  // scratch
};

}  // namespace tavlin
