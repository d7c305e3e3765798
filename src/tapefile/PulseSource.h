#pragma once
// A tape as the pulses of a tape file: the half-waves between two edges, each
// a number of ticks of the file's clock (T-states of 3.5 MHz in a TZX, samples
// in a CSW). The readers of TZX and CSW files hand their pulses up through a
// PulseSource; the writers take them from the tape model through ModelPulses,
// which places every edge on the clock by TapeTick, so that a tape of any
// length is exact to within half a tick.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "core/ByteSource.h"
#include "core/Outcome.h"
#include "tape/TapeModel.h"
#include "tape/TapePulses.h"

namespace tavlin {

// Silence after the last file of a tape file, so that a player ends the
// last half-wave with an edge and the tape runs out after it.
inline constexpr int kTapeTailMs = 1000;

// Blank tape before the first leader, as a tape has it, in every tape Tavlin
// writes but the computer's own WAV: Start skips the first seconds of every
// file search (its skip time, 4 s by default), and still finds the leader
// whole. A tape file read without as much before its first leader gets it
// in its image.
inline constexpr double kTapeLeadInSeconds = 4.0;

// Receives a tape file piece by piece, in order (a file, a test's memory).
using ByteSink = std::function<void(std::span<const uint8_t> bytes)>;

// Hands every byte of `bytes` (a temporary file a writer filled) to `sink`.
Outcome CopyToSink(ByteSource& bytes, const ByteSink& sink);

struct FilePulse {
  int m_level = 0;  // +1 above the centre line, -1 below; 0 silence (from the tape model)
  int64_t m_ticks = 0;
  bool operator==(const FilePulse&) const = default;
};

class PulseSource {
 public:
  virtual ~PulseSource() = default;
  // Ticks per second of the file's clock.
  virtual int64_t TicksPerSecond() const = 0;
  // Fills `out` with the next pulses; `got` fewer than out.size() only at the
  // end. Fails with what is wrong with the file where it is met.
  virtual Outcome Read(std::span<FilePulse> out, size_t& got) = 0;
  // Starts again from the first pulse (a reader that looks ahead reads twice).
  virtual Outcome Rewind() = 0;
};

// The pulses of a tape model on a clock of `ticksPerSecond`: each edge at the
// tick nearest its true time counted from the tape's start.
class ModelPulses final : public PulseSource {
 public:
  ModelPulses(const TapeModel& model, int64_t ticksPerSecond);  // the model outlives it
  int64_t TicksPerSecond() const override { return m_rate; }
  Outcome Read(std::span<FilePulse> out, size_t& got) override;
  Outcome Rewind() override;
  // The half-cells of the tape produced so far (where the next pulse begins).
  int64_t HalfCells() const { return m_halfCells; }

 private:
  const TapeModel& m_model;
  int64_t m_rate;
  std::unique_ptr<TapeCellStream> m_cells;
  std::unique_ptr<TapePulseStream> m_pulses;
  std::array<TapePulse, 256> m_buffer{};
  int64_t m_halfCells = 0;
};

}  // namespace tavlin
