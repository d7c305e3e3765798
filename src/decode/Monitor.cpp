// The Monitor's oscilloscope trace. Each sample gets its own column: the column
// is wiped black, the centre line and the decoder's levels are marked in it, and
// a white line joins the previous sample to this one. Lines include both end
// points, so a column line from row 0 to row 255 covers the whole picture.

#include "decode/Monitor.h"

#include <cmath>

#include "core/Session.h"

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
constexpr int kCentre = 128;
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

void MonitorOpened(Session& session) {
  RunState& run = session.m_run;
  run.m_monitorPrevX = 1;
  run.m_monitorPrevY = kCentre;
  // A window that has just opened shows nothing of an earlier run's trace.
  session.m_monitor.Fill(kBlack);
}

void MonitorClear(Session& session) {
  // The whole width: column 319 would otherwise keep the last file's trace
  // until the sweep next reaches it.
  session.m_monitor.FillBox(0, 0, MonitorImage::kWidth, MonitorImage::kHeight, kBlack);
}

void MonitorDrawSample(Session& session) {
  RunState& run = session.m_run;
  const TuningSettings& settings = session.m_settings;
  MonitorImage& image = session.m_monitor;

  ++run.m_monitorX;
  if (run.m_monitorX > kLastColumn) {
    run.m_monitorX = 0;
    run.m_monitorPrevX = 0;
  }
  const int x = run.m_monitorX;

  image.Line(x, 0, x, kBottomRow, kBlack);
  image.Point(x, kCentre, kGreen);
  image.Point(x, LevelRow(static_cast<double>(settings.m_volumeUpper) * kLevelScale + kCentre),
              kLightBlue);
  image.Point(x, LevelRow(-static_cast<double>(settings.m_volumeLower) * -kLevelScale + kCentre),
              kLightBlue);
  image.Point(x, settings.m_dcOffset, kYellow);

  const int32_t sample = session.m_decoder.m_currentSample;
  image.Line(run.m_monitorPrevX, run.m_monitorPrevY, x, sample, kWhite);
  run.m_monitorPrevX = static_cast<int16_t>(x);
  run.m_monitorPrevY = static_cast<int16_t>(sample);
}

void MonitorBitMarker(Session& session) {
  const int x = session.m_run.m_monitorX;
  session.m_monitor.Line(x, 0, x, kBottomRow, kRed);
}

std::string StatusFileSizeText(int64_t length) {
  if (length < 0) length = 0;
  return std::to_string((length + 512) / 1024) + "Kb";
}

}  // namespace tavlin
