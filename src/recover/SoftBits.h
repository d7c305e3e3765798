#pragma once
// Soft decisions: how likely each cell is a one, as a log-likelihood ratio in
// nats. Every cell begins with a change of polarity, so the polarity of a
// cell's second half must be undone at the start of the next; a one keeps the
// polarity across its own boundary pair, a zero turns it. The half-cell
// integrals are weighed by the level and spread of the signal around them.

#include <array>
#include <cstdint>
#include <vector>

#include "recover/CellTracker.h"

namespace tavlin {

// One cell's soft bit: positive for a one.
struct SoftBit {
  float m_llr = 0;
  double m_time = 0;        // start of the cell, in samples
  float m_impulseRate = 0;  // impulses told from the signal lately, per cell
  // The polarity at the cell's start (of the half before its leading
  // edge), positive for positive: a bit is the agreement of two of these,
  // and a polarity read wrong turns both bits beside it.
  float m_startLlr = 0;
  float m_endLlr = 0;  // ...and at its end (the next cell's start)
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
  // Boundary j lies between cells j - 1 and j. Measures the weighed evidence
  // that the polarity before it is positive, what the signal brings there,
  // and how likely the signal is there at all.
  void Measure(int64_t boundary);
  // The log-likelihood ratio of that polarity, with the boundaries nearby
  // measured.
  double Polarity(int64_t boundary) const;

  static constexpr int kPresenceBoundaries = 2;
  struct Boundary {
    double m_evidence = 0;
    double m_energy = 0;
    double m_presence = 0;
  };
  static constexpr size_t kBoundaryMask =
      7;  // the ring holds the boundaries of two cells either side
  std::array<Boundary, kBoundaryMask + 1> m_boundaries{};
  int64_t m_measured = 0;      // boundaries measured
  double m_startPolarity = 0;  // of the next cell to emit
  const TrackedCell& CellAt(int64_t i) const { return m_cells[static_cast<size_t>(i) & m_mask]; }

  std::vector<TrackedCell> m_cells;  // ring
  std::vector<float> m_weights;      // ring: the weight of each cell's integrals
  std::vector<float> m_energies;     // ring: what the signal of each half brings, in nats
  std::vector<float> m_strikeRates;  // ring: impulses per cell lately, at each cell
  std::vector<float> m_shares;       // ring: each cell's level against the block's
  // What a polarity at `boundary` is stated at, of what it weighs.
  double Trust(int64_t boundary) const;
  double m_strikes = 0;  // impulses lately, kept over restarts: the tape's own
  size_t m_mask;
  int64_t m_count = 0;   // cells taken
  int64_t m_scaled = 0;  // cells whose weight is known
  int64_t m_emitted = 0;
  int64_t m_eraseUntil = 0;      // cells before this one were struck by an impulse
  std::vector<float> m_levels;   // scratch
  std::vector<float> m_spreads;  // scratch
};

}  // namespace tavlin
