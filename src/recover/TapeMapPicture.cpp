#include "recover/TapeMapPicture.h"

#include <algorithm>
#include <cmath>

namespace tavlin {

namespace {

constexpr Rgb kBackground{24, 24, 32};
constexpr Rgb kGrid{70, 70, 80};
constexpr Rgb kSpeed{120, 200, 255};
constexpr Rgb kLevel{230, 230, 230};
constexpr Rgb kNotFollowed{90, 40, 40};  // a stretch where no cells were followed

constexpr int kMaxRowHeight = 24;
constexpr int kRowGap = 2;
constexpr int kMaxCellWidth = 24;

// Where file f's row lies: its top and height.
struct Row {
  int m_top = 0;
  int m_height = 0;
};

Row RowOf(const RecoveredTape& tape, int file) {
  const int files = static_cast<int>(tape.m_files.size());
  const int pitch =
      std::clamp(files > 0 ? kTapeMapRowsBottom / files : 0, 1, kMaxRowHeight + kRowGap);
  return Row{file * pitch, std::max(pitch - kRowGap, 1)};
}

// A file's cells share the width; a short file's cells are wider.
int CellWidth(const RecoveredFile& file) {
  const int records = std::max(static_cast<int>(file.m_records.size()), 1);
  return std::clamp(kTapeMapWidth / records, 1, kMaxCellWidth);
}

int Column(double seconds, const RecoveredTape& tape) {
  if (tape.m_seconds <= 0) return 0;
  return std::clamp(static_cast<int>(seconds / tape.m_seconds * kTapeMapWidth), 0,
                    kTapeMapWidth - 1);
}

}  // namespace

Rgb RecordStatusColour(RecordStatus status) {
  switch (status) {
    case RecordStatus::CopyA:
      return Rgb{60, 170, 60};
    case RecordStatus::CopyB:
      return Rgb{40, 150, 210};
    case RecordStatus::Combined:
      return Rgb{220, 200, 40};
    case RecordStatus::Repaired:
      return Rgb{235, 130, 30};
    case RecordStatus::Bad:
      return Rgb{220, 30, 30};
  }
  return kBackground;
}

void DrawTapeMap(const RecoveredTape& tape, TapeMapImage& image) {
  image.Fill(kBackground);
  for (int f = 0; f < static_cast<int>(tape.m_files.size()); ++f) {
    const RecoveredFile& file = tape.m_files[static_cast<size_t>(f)];
    const Row row = RowOf(tape, f);
    if (row.m_top + row.m_height > kTapeMapRowsBottom) break;  // more files than rows
    const int width = CellWidth(file);
    for (int r = 0; r < static_cast<int>(file.m_records.size()); ++r) {
      const int x = r * width;
      if (x >= kTapeMapWidth) break;
      // A one-pixel gap between cells wide enough to show one.
      image.FillBox(x, row.m_top, width > 3 ? width - 1 : width, row.m_height,
                    RecordStatusColour(file.m_records[static_cast<size_t>(r)].m_status));
    }
  }

  // The graphs: speed deviation about its centre line, level from the bottom.
  const int speedCentre = (kTapeMapSpeedTop + kTapeMapSpeedBottom) / 2;
  const double speedScale =
      (kTapeMapSpeedBottom - kTapeMapSpeedTop) / 2.0 / kTapeMapSpeedRangePercent;
  image.Line(0, speedCentre, kTapeMapWidth - 1, speedCentre, kGrid);
  image.Line(0, kTapeMapLevelBottom, kTapeMapWidth - 1, kTapeMapLevelBottom, kGrid);
  const double step = tape.m_mapStepSeconds;
  int previousSpeed = -1;
  int previousLevel = -1;
  int previousX = -1;
  for (size_t i = 0; i < tape.m_map.size() && step > 0; ++i) {
    const TapeMapPoint& point = tape.m_map[i];
    const int x = Column((static_cast<double>(i) + 0.5) * step, tape);
    const double speed = std::clamp<double>(point.m_speedPercent, -kTapeMapSpeedRangePercent,
                                            kTapeMapSpeedRangePercent);
    const int speedY = static_cast<int>(std::lround(speedCentre - speed * speedScale));
    const double level = std::clamp<double>(point.m_level, 0.0, 1.0);
    const int levelY = static_cast<int>(
        std::lround(kTapeMapLevelBottom - level * (kTapeMapLevelBottom - kTapeMapLevelTop)));
    if (point.m_followed <= 0.0f) {
      image.FillBox(x, kTapeMapSpeedTop, 1, kTapeMapSpeedBottom - kTapeMapSpeedTop, kNotFollowed);
    } else if (previousX >= 0 && previousSpeed >= 0) {
      image.Line(previousX, previousSpeed, x, speedY, kSpeed);
    } else {
      image.Point(x, speedY, kSpeed);
    }
    if (previousX >= 0) image.Line(previousX, previousLevel, x, levelY, kLevel);
    previousSpeed = point.m_followed > 0.0f ? speedY : -1;
    previousLevel = levelY;
    previousX = x;
  }
}

std::optional<TapeMapCell> TapeMapCellAt(const RecoveredTape& tape, int x, int y) {
  if (x < 0 || x >= kTapeMapWidth || y < 0 || y >= kTapeMapRowsBottom) return std::nullopt;
  for (int f = 0; f < static_cast<int>(tape.m_files.size()); ++f) {
    const Row row = RowOf(tape, f);
    if (y < row.m_top || y >= row.m_top + row.m_height) continue;
    const RecoveredFile& file = tape.m_files[static_cast<size_t>(f)];
    const int record = x / CellWidth(file);
    if (record >= static_cast<int>(file.m_records.size())) return std::nullopt;
    return TapeMapCell{f, record};
  }
  return std::nullopt;
}

}  // namespace tavlin
