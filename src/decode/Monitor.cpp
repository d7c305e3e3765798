// The Monitor's oscilloscope trace. Each sample gets its own column: the column
// is wiped black, the centre line and the decoder's levels are marked in it, and
// a white line joins the previous sample to this one. Lines include both end
// points, so a column line from row 0 to row 255 covers the whole picture.

#include "decode/Monitor.h"

#include <cmath>

#include "decode/TuningSettings.h"

namespace tavlin {
namespace {

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kLightBlue{130, 130, 255};
constexpr Rgb kYellow{255, 255, 0};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kRed{255, 0, 0};

constexpr int kLastColumn = MonitorImage::kWidth - 1;  // 319: the trace wraps after it
constexpr int kBottomRow = MonitorImage::kHeight - 1;  // 255
constexpr int kCentre = kCentreLevel;
constexpr double kLevelScale = 90.0;  // a volume factor of 1 marks 90 levels off centre

// A level mark's row, truncated toward zero. The product is taken in double
// precision: with 0.9 held as a float the marks fall at 208 and 47.
int LevelRow(double row) {
  if (!std::isfinite(row)) return -1;  // off the picture
  if (row < -32768.0) row = -32768.0;
  if (row > 32767.0) row = 32767.0;
  return static_cast<int>(row);
}

}  // namespace

void MonitorOpened(MonitorImage& image, MonitorTrace& trace) {
  trace.m_prevX = 1;
  trace.m_prevY = kCentre;
  // A window that has just opened shows nothing of an earlier run's trace.
  image.Fill(kBlack);
}

void MonitorClear(MonitorImage& image) {
  // The whole width: column 319 would otherwise keep the last file's trace
  // until the sweep next reaches it.
  image.FillBox(0, 0, MonitorImage::kWidth, MonitorImage::kHeight, kBlack);
}

void MonitorDrawSample(MonitorImage& image, MonitorTrace& trace, const TuningSettings& settings,
                       int32_t sample) {
  ++trace.m_x;
  if (trace.m_x > kLastColumn) {
    trace.m_x = 0;
    trace.m_prevX = 0;
  }
  const int x = trace.m_x;

  image.Line(x, 0, x, kBottomRow, kBlack);
  image.Point(x, kCentre, kGreen);
  image.Point(x, LevelRow(static_cast<double>(settings.m_volumeUpper) * kLevelScale + kCentre),
              kLightBlue);
  image.Point(x, LevelRow(-static_cast<double>(settings.m_volumeLower) * -kLevelScale + kCentre),
              kLightBlue);
  image.Point(x, settings.m_dcOffset, kYellow);

  image.Line(trace.m_prevX, trace.m_prevY, x, sample, kWhite);
  trace.m_prevX = static_cast<int16_t>(x);
  trace.m_prevY = static_cast<int16_t>(sample);
}

void MonitorBitMarker(MonitorImage& image, const MonitorTrace& trace) {
  image.Line(trace.m_x, 0, trace.m_x, kBottomRow, kRed);
}

}  // namespace tavlin
