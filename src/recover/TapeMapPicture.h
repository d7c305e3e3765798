#pragma once
// The tape map: a picture of what Recover found, one row per file and one cell
// per record coloured by how it was read, and under them the tape's speed and
// level along its length. Drawn here into an off-screen picture, so the window
// only copies it and tests check its pixels.

#include <optional>

#include "core/Image.h"
#include "recover/RecoverTypes.h"

namespace tavlin {

inline constexpr int kTapeMapWidth = 600;
inline constexpr int kTapeMapHeight = 360;
using TapeMapImage = FixedImage<kTapeMapWidth, kTapeMapHeight>;

// The bands of the picture: the file rows, the speed graph, the level graph.
inline constexpr int kTapeMapRowsBottom = 216;
inline constexpr int kTapeMapSpeedTop = 224;
inline constexpr int kTapeMapSpeedBottom = 288;
inline constexpr int kTapeMapLevelTop = 296;
inline constexpr int kTapeMapLevelBottom = kTapeMapHeight - 1;
// The speed graph spans this much either side of its centre line.
inline constexpr double kTapeMapSpeedRangePercent = 20.0;

// The colour a record's cell has.
Rgb RecordStatusColour(RecordStatus status);

void DrawTapeMap(const RecoveredTape& tape, TapeMapImage& image);

// The record whose cell holds the point (x, y): file and record, 0-based.
struct TapeMapCell {
  int m_file = 0;
  int m_record = 0;
};
std::optional<TapeMapCell> TapeMapCellAt(const RecoveredTape& tape, int x, int y);

}  // namespace tavlin
