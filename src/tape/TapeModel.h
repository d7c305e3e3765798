#pragma once
// What a tape carries, as the computer writes it: for every file a leader, a
// data mark, the record count twice and each record twice (gap, data mark, 64
// data bytes, checksum), and silence between the files of a tape that holds
// several. The model is a list of files; its cells are produced on demand, a
// chunk at a time, so a renderer (the samples of a recording, the pulses of a
// tape file, a sound card) pulls as much as it needs and the whole tape is
// never held.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tape/TapeLayout.h"

namespace tavlin {

// One bit cell of the tape, or a cell's length of silence.
enum class TapeCell : uint8_t { Zero, One, Silence };

// Every cell begins with a change of level, and a one changes it again in its
// middle: a zero leaves the level turned over for the next cell, a one (and
// silence) leaves it where it was. A tape starts above the centre line.
inline constexpr int kTapeFirstLevel = +1;
constexpr int LevelAfter(TapeCell cell, int level) {
  return cell == TapeCell::Zero ? -level : level;
}

// One file as it is sent.
struct TapeFile {
  // The records' data bytes, kRecordBytes a record; a short last record is
  // sent padded with zero bytes.
  std::vector<uint8_t> m_data;
  int m_leaderBytes = kLeaderBytes;
  // The two copies of the count byte as sent; unset, the record count.
  std::optional<uint8_t> m_firstCount;
  std::optional<uint8_t> m_secondCount;

  int Records() const;
  uint8_t FirstCount() const;
  uint8_t SecondCount() const;
  // Data byte i (1..64) of record r (1-based).
  uint8_t DataByte(int record, int byte) const;
  uint8_t Checksum(int record) const;
  int64_t Cells() const { return TapeFileCells(Records(), m_leaderBytes); }
  // Byte `index` of the file as it goes on tape, from the first byte of its
  // leader (index < Cells() / kBitsPerByte).
  uint8_t ByteAt(int64_t index) const;
};

// A tape: its files one after another, `m_pauseCells` of silence between two,
// after `m_leadInCells` of blank tape.
struct TapeModel {
  std::vector<TapeFile> m_files;
  int64_t m_pauseCells = 0;
  int64_t m_leadInCells = 0;

  // The cell where file `file` (0-based) begins; m_files.size() gives the end.
  int64_t FileStart(size_t file) const;
  int64_t Cells() const { return FileStart(m_files.size()); }
};

// Silence of `seconds`, in whole cells.
int64_t TapePauseCells(double seconds);

// Where cells come from: the model, or cells the caller holds (a tape that was
// damaged on purpose, a stretch read back).
class TapeCellSource {
 public:
  virtual ~TapeCellSource() = default;
  // Fills `out` with the next cells; fewer than out.size() only at the end.
  virtual size_t Read(std::span<TapeCell> out) = 0;
};

// The cells of a model, in order.
class TapeCellStream final : public TapeCellSource {
 public:
  explicit TapeCellStream(const TapeModel& model);  // the model must outlive the stream
  size_t Read(std::span<TapeCell> out) override;
  int64_t Position() const { return m_position; }  // cells read so far
  int64_t Length() const { return m_length; }

 private:
  const TapeModel& m_model;
  size_t m_file = 0;
  int64_t m_leadIn = 0;  // cells of blank tape still to come before the first file
  int64_t m_inFile = 0;  // the next cell of the current file, its pause after it
  int64_t m_position = 0;
  int64_t m_length = 0;
};

// Cells held by the caller, in order.
class TapeCellSpan final : public TapeCellSource {
 public:
  explicit TapeCellSpan(std::span<const TapeCell> cells) : m_cells(cells) {}
  size_t Read(std::span<TapeCell> out) override;

 private:
  std::span<const TapeCell> m_cells;
};

}  // namespace tavlin
