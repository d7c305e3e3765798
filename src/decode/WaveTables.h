#pragma once
// The five wave tables of the cassette signal, and the working templates that
// LoadTemplates fills from them. The same rows are what a recorded bit cell is
// compared against and what a synthesised recording is written from.

#include <array>
#include <cstdint>

#include "decode/TapeSignal.h"
#include "decode/TuningSettings.h"

namespace tavlin {

inline constexpr int kTemplateEntries = 65;  // entries 0..64; 1..32 hold a cell

// Four rows of 32 levels:
//   row 1: zero bit, above the centre for the whole cell
//   row 2: zero bit, below the centre for the whole cell
//   row 3: one bit, first half above the centre, second half below
//   row 4: one bit, first half below the centre, second half above
using WaveRow = std::array<int16_t, kCellSamples>;
using WaveTable = std::array<WaveRow, 4>;

enum class WaveTableId { Natural = 0, Sine, Square, Triangle1, Triangle2 };

// The tables exactly as recorded from real tapes and drawn by hand; they are
// data, not a formula (Sine row 1 has 198 at sample 10 but 197 at sample 24).
const WaveTable& GetWaveTable(WaveTableId id);

WaveTableId RecognitionTable(RecognitionMethod recognitionMethod);  // 6 (DC Offset) takes Natural
WaveTableId DetectionTable(DetectionMethod detectionMethod);  // 5 (Wave Midpoint) takes Natural

using TemplateRow = std::array<int16_t, kTemplateEntries>;

struct Templates {
  // m_recognition[1..4] are the rows R1..R4; index 0 is unused. Entries 1..32.
  std::array<TemplateRow, 5> m_recognition{};
  TemplateRow m_detection{};  // D, entries 1..32
};

// Fills entries 1..32 of the templates from the tables the settings choose;
// entries 0 and 33..64 are never written.
void LoadTemplates(const TuningSettings& settings, Templates& templates);

// 0.5 is added in double precision, the sum truncated toward zero, and its low
// 16 bits kept: rounding half up for x >= 0, one above ordinary rounding for
// most negative x (-56.0 gives -55).
int16_t RoundToLevel(float x);

}  // namespace tavlin
