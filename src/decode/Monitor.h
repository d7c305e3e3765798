#pragma once
// The Monitor's trace, drawn into an off-screen picture: one column per
// sample, the centre line, the level marks, and a red line at every bit.

#include <cstdint>

#include "core/Image.h"
#include "decode/TapeSignal.h"

namespace tavlin {

struct TuningSettings;

using MonitorImage = FixedImage<320, 256>;

// Where the trace stands; every file search starts it again from here.
struct MonitorTrace {
  int16_t m_x = 0;      // the column of the current sample
  int16_t m_prevX = 0;  // the previous point of the trace
  int16_t m_prevY = kCentreLevel;
};

// The Monitor window has just opened: the trace starts again at (1, 128).
void MonitorOpened(MonitorImage& image, MonitorTrace& trace);
// Every file search: the area of the trace is filled with black.
void MonitorClear(MonitorImage& image);
// One sample (after the DcOffset shift), while the Monitor is open.
void MonitorDrawSample(MonitorImage& image, MonitorTrace& trace, const TuningSettings& settings,
                       int32_t sample);
// A bit was recognised, while the Monitor is open.
void MonitorBitMarker(MonitorImage& image, const MonitorTrace& trace);

}  // namespace tavlin
