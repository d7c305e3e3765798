// The tape map's timeline: its time axis, the records at their times, the
// speed and level graphs, zoom, scroll and the selection.
#include "TapeTimeline.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <cmath>

#include "TimeText.h"
#include "decode/TapeSignal.h"
#include "session/RecoverCommand.h"
#include "tape/TapeLayout.h"

namespace tavlin {

namespace {

// The colours of the picture's dark field, as the core's tape map has them.
const QColor kField(24, 24, 32);
const QColor kGrid(70, 70, 80);
const QColor kSpeed(120, 200, 255);
const QColor kLevel(230, 230, 230);
const QColor kNotFollowed(90, 40, 40);
const QColor kMarker(255, 230, 60);

// Zoomed in all the way, a pixel shows a fiftieth of a cell's record copy.
constexpr double kLeastSecondsPerPixel = 0.002;
// A step in or out of the buttons and the wheel.
constexpr double kWheelZoom = 1.25;

QColor ColourOf(RecordStatus status) {
  const Rgb colour = RecordStatusColour(status);
  return {colour.m_r, colour.m_g, colour.m_b};
}

QString ChanceText(double pWrong) {
  if (pWrong <= 0) return QStringLiteral("none measured");
  if (pWrong >= 0.01) return QStringLiteral("%1 %").arg(pWrong * 100.0, 0, 'f', 0);
  const double oneIn = 1.0 / pWrong;
  if (oneIn >= 1e9) return QStringLiteral("below 1 in a thousand million");
  return QStringLiteral("1 in %L1").arg(static_cast<qlonglong>(std::llround(oneIn)));
}

}  // namespace

double RecordSpanSeconds() {
  return kTapeRecordBytes * kBitsPerByte / kCellsPerSecond;
}

double TickStep(double secondsPerPixel, int leastPixels) {
  static constexpr std::array<double, 15> kSteps = {0.1, 0.2, 0.5, 1,   2,   5,   10,  15,
                                                    30,  60,  120, 300, 600, 900, 1800};
  const double least = secondsPerPixel * std::max(leastPixels, 1);
  for (const double step : kSteps) {
    if (step >= least) return step;
  }
  // Hours on.
  return 3600.0 * std::ceil(least / 3600.0);
}

std::vector<double> TickSeconds(double from, double to, double step) {
  std::vector<double> ticks;
  if (step <= 0 || to < from) return ticks;
  for (double n = std::ceil(from / step - 1e-9); n * step <= to + 1e-9; n += 1) {
    ticks.push_back(n * step);
  }
  return ticks;
}

TapeTimelineView::TapeTimelineView(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize TapeTimelineView::sizeHint() const {
  return {kTapeMapWidth, kTapeMapHeight};
}

QSize TapeTimelineView::minimumSizeHint() const {
  return {kTapeMapWidth / 2, 12 * LineHeight()};
}

int TapeTimelineView::LineHeight() const {
  return fontMetrics().height();
}

void TapeTimelineView::SetTape(const RecoveredTape* tape) {
  m_tape = tape;
  m_selected.reset();
  ShowWhole();
}

double TapeTimelineView::TapeSeconds() const {
  if (m_tape == nullptr) return 1.0;
  double end = m_tape->m_seconds;
  for (const RecoveredFile& file : m_tape->m_files) {
    for (int r = 0; r < static_cast<int>(file.m_records.size()); ++r) {
      end = std::max(end, RecordSeconds(static_cast<int>(&file - m_tape->m_files.data()), r) +
                              RecordSpanSeconds());
    }
  }
  return std::max(end, 1.0);
}

double TapeTimelineView::MostSecondsPerPixel() const {
  return TapeSeconds() / std::max(width(), 1);
}

double TapeTimelineView::LeastSecondsPerPixel() const {
  return std::min(kLeastSecondsPerPixel, MostSecondsPerPixel());
}

void TapeTimelineView::Clamp() {
  m_secondsPerPixel = std::clamp(m_secondsPerPixel, LeastSecondsPerPixel(), MostSecondsPerPixel());
  m_start = std::clamp(m_start, 0.0, std::max(0.0, TapeSeconds() - VisibleSeconds()));
  m_whole = m_secondsPerPixel >= MostSecondsPerPixel() * (1 - 1e-9);
}

void TapeTimelineView::ShowWhole() {
  m_start = 0;
  m_secondsPerPixel = MostSecondsPerPixel();
  m_whole = true;
  update();
  emit ViewChanged();
}

void TapeTimelineView::ZoomBy(double factor, double x) {
  if (factor <= 0) return;
  const double at = SecondsAt(x);
  m_secondsPerPixel /= factor;
  m_secondsPerPixel = std::clamp(m_secondsPerPixel, LeastSecondsPerPixel(), MostSecondsPerPixel());
  m_start = at - x * m_secondsPerPixel;
  Clamp();
  update();
  emit ViewChanged();
}

void TapeTimelineView::ScrollTo(double startSeconds) {
  m_start = startSeconds;
  Clamp();
  update();
  emit ViewChanged();
}

void TapeTimelineView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (m_whole) {
    m_start = 0;
    m_secondsPerPixel = MostSecondsPerPixel();
  }
  Clamp();
  emit ViewChanged();
}

// --- Bands -------------------------------------------------------------------

QRect TapeTimelineView::AxisBand() const {
  return {0, 0, width(), LineHeight() + 8};
}

QRect TapeTimelineView::RecordBand() const {
  // Under the axis a line for the file names, then the cells.
  const int top = AxisBand().bottom() + 1 + LineHeight() + 2;
  const int rest = height() - top;
  return {0, top, width(), std::max(rest * 2 / 5, LineHeight())};
}

QRect TapeTimelineView::SpeedBand() const {
  const int top = RecordBand().bottom() + 1 + 6;
  return {0, top, width(), std::max((height() - top) / 2 - 3, 1)};
}

QRect TapeTimelineView::LevelBand() const {
  const int top = SpeedBand().bottom() + 1 + 6;
  return {0, top, width(), std::max(height() - top, 1)};
}

// --- Records -----------------------------------------------------------------

double TapeTimelineView::RecordSeconds(int file, int record) const {
  if (m_tape == nullptr || file < 0 || file >= static_cast<int>(m_tape->m_files.size())) return 0;
  const RecoveredFile& f = m_tape->m_files[static_cast<size_t>(file)];
  // A record never reached follows the one before it (or the file's start).
  double seconds = f.m_seconds;
  for (int r = 0; r <= record && r < static_cast<int>(f.m_records.size()); ++r) {
    const double at = f.m_records[static_cast<size_t>(r)].m_seconds;
    seconds = at >= 0 ? at : (r == 0 ? f.m_seconds : seconds + RecordSpanSeconds());
  }
  return seconds;
}

QRectF TapeTimelineView::CellBox(int file, int record) const {
  const QRect band = RecordBand();
  const double left = XOf(RecordSeconds(file, record));
  const double right = XOf(RecordSeconds(file, record) + RecordSpanSeconds());
  // A cell stays at least a pixel wide, and keeps a gap to the next once it can.
  const double width = std::max(right - left - (right - left > 3 ? 1 : 0), 1.0);
  return {left, double(band.top()), width, double(band.height())};
}

std::optional<TapeMapCell> TapeTimelineView::CellAt(const QPointF& point) const {
  if (m_tape == nullptr || !RecordBand().contains(point.toPoint())) return std::nullopt;
  // The cell under the point, else one within two pixels (a cell of one pixel
  // is hard to hit).
  std::optional<TapeMapCell> nearest;
  double nearestDistance = 2.5;
  for (int f = 0; f < static_cast<int>(m_tape->m_files.size()); ++f) {
    const RecoveredFile& file = m_tape->m_files[static_cast<size_t>(f)];
    for (int r = 0; r < static_cast<int>(file.m_records.size()); ++r) {
      const QRectF box = CellBox(f, r);
      const double distance = point.x() < box.left()    ? box.left() - point.x()
                              : point.x() > box.right() ? point.x() - box.right()
                                                        : 0.0;
      if (distance < nearestDistance) {
        nearestDistance = distance;
        nearest = TapeMapCell{f, r};
      }
    }
  }
  return nearest;
}

void TapeTimelineView::Select(std::optional<TapeMapCell> cell) {
  m_selected = cell;
  update();
}

std::optional<double> TapeTimelineView::MarkerX() const {
  if (!m_selected) return std::nullopt;
  return XOf(RecordSeconds(m_selected->m_file, m_selected->m_record) + RecordSpanSeconds() / 2);
}

QString TapeTimelineView::RecordText(int file, int record) const {
  if (m_tape == nullptr) return {};
  const RecoveredRecord& r =
      m_tape->m_files[static_cast<size_t>(file)].m_records[static_cast<size_t>(record)];
  const std::string_view status = RecordStatusText(r.m_status);
  QString text = QStringLiteral("File %1, record %2: %3")
                     .arg(file + 1)
                     .arg(record + 1)
                     .arg(QString::fromLatin1(status.data(), qsizetype(status.size())));
  if (r.m_status == RecordStatus::Repaired) {
    text += QStringLiteral(" (%1 bit%2 set)")
                .arg(r.m_repairedBits)
                .arg(r.m_repairedBits == 1 ? "" : "s");
  }
  text += r.m_seconds >= 0 ? QStringLiteral("\nat %1").arg(MinutesSeconds(r.m_seconds, true))
                           : QStringLiteral("\nnever reached on the tape");
  text += QStringLiteral("\nChance it is wrong: %1").arg(ChanceText(r.m_pWrong));
  return text;
}

// --- Events ------------------------------------------------------------------

void TapeTimelineView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const std::optional<TapeMapCell> cell = CellAt(event->position());
  if (!cell) return;
  Select(cell);
  emit RecordClicked(cell->m_file, cell->m_record);
}

void TapeTimelineView::wheelEvent(QWheelEvent* event) {
  const QPoint steps = event->angleDelta();
  const int delta = steps.y() != 0 ? steps.y() : steps.x();
  if (delta == 0) return;
  if (event->modifiers() & Qt::ControlModifier) {
    ZoomBy(std::pow(kWheelZoom, delta / 120.0), event->position().x());
  } else {
    // A notch scrolls a tenth of what shows.
    ScrollTo(m_start - delta / 120.0 * VisibleSeconds() / 10.0);
  }
  event->accept();
}

bool TapeTimelineView::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    if (const std::optional<TapeMapCell> cell = CellAt(help->pos())) {
      QToolTip::showText(help->globalPos(), RecordText(cell->m_file, cell->m_record), this);
    } else {
      QToolTip::showText(
          help->globalPos(),
          QStringLiteral("%1 on the tape").arg(MinutesSeconds(SecondsAt(help->pos().x()), true)),
          this);
    }
    return true;
  }
  return QWidget::event(event);
}

// --- Painting ----------------------------------------------------------------

void TapeTimelineView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kField);
  PaintAxis(painter);
  if (m_tape == nullptr) return;
  PaintRecords(painter);
  PaintGraphs(painter);
}

void TapeTimelineView::PaintAxis(QPainter& painter) const {
  const QRect band = AxisBand();
  painter.fillRect(band, palette().color(QPalette::Window));
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawLine(band.bottomLeft(), band.bottomRight());
  const bool tenths = m_secondsPerPixel * 80 < 1.0;
  const QString widest = MinutesSeconds(TapeSeconds(), tenths);
  const double step =
      TickStep(m_secondsPerPixel, fontMetrics().horizontalAdvance(widest) + 2 * LineHeight());
  for (const double tick : TickSeconds(m_start, m_start + VisibleSeconds(), step)) {
    const double x = XOf(tick);
    painter.drawLine(QPointF(x, band.bottom() - 4), QPointF(x, band.bottom()));
    const QString label = MinutesSeconds(tick, step < 1.0);
    const int labelWidth = fontMetrics().horizontalAdvance(label);
    const double left = std::clamp(x - labelWidth / 2.0, 0.0, double(width() - labelWidth));
    painter.drawText(QPointF(left, band.top() + fontMetrics().ascent() + 1), label);
  }
  // The same times as faint lines down the field.
  painter.setPen(QPen(kGrid, 0, Qt::DotLine));
  for (const double tick : TickSeconds(m_start, m_start + VisibleSeconds(), step)) {
    painter.drawLine(QPointF(XOf(tick), band.bottom() + 1), QPointF(XOf(tick), height()));
  }
}

void TapeTimelineView::PaintRecords(QPainter& painter) const {
  const QRect band = RecordBand();
  painter.setPen(kLevel);
  for (int f = 0; f < static_cast<int>(m_tape->m_files.size()); ++f) {
    const RecoveredFile& file = m_tape->m_files[static_cast<size_t>(f)];
    const double x = XOf(file.m_seconds);
    if (x < width()) {
      painter.drawText(QPointF(std::max(x, 0.0) + 2, band.top() - 3),
                       QStringLiteral("File %1").arg(f + 1));
    }
    for (int r = 0; r < static_cast<int>(file.m_records.size()); ++r) {
      const QRectF box = CellBox(f, r);
      if (box.right() < 0 || box.left() > width()) continue;
      const RecoveredRecord& record = file.m_records[static_cast<size_t>(r)];
      const QColor colour = ColourOf(record.m_status);
      if (record.m_seconds >= 0) {
        painter.fillRect(box, colour);
      } else {
        // Never reached: only its outline, where it would have been.
        painter.setPen(colour);
        painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
      }
    }
  }
  if (m_selected) {
    const QRectF box = CellBox(m_selected->m_file, m_selected->m_record);
    painter.setPen(QPen(kMarker, 2));
    painter.drawRect(box.adjusted(-1, -1, 1, 1));
  }
}

void TapeTimelineView::PaintGraphs(QPainter& painter) const {
  const QRect speed = SpeedBand();
  const QRect level = LevelBand();
  const double centre = speed.top() + speed.height() / 2.0;
  const double perPercent = speed.height() / 2.0 / kTapeMapSpeedRangePercent;
  painter.setPen(kGrid);
  painter.drawLine(QPointF(0, centre), QPointF(width(), centre));
  painter.drawLine(level.bottomLeft(), level.bottomRight());

  painter.setRenderHint(QPainter::Antialiasing);
  const double step = m_tape->m_mapStepSeconds;
  QPainterPath speedPath;
  QPainterPath levelPath;
  bool speedOpen = false;
  bool levelOpen = false;
  for (size_t i = 0; i < m_tape->m_map.size() && step > 0; ++i) {
    const double from = XOf(double(i) * step);
    const double to = XOf(double(i + 1) * step);
    if (to < -1 || from > width() + 1) continue;
    const TapeMapPoint& point = m_tape->m_map[i];
    const double x = (from + to) / 2;
    const double y = centre - std::clamp<double>(point.m_speedPercent, -kTapeMapSpeedRangePercent,
                                                 kTapeMapSpeedRangePercent) *
                                  perPercent;
    if (point.m_followed <= 0.0f) {
      painter.fillRect(QRectF(from, speed.top(), std::max(to - from, 1.0), speed.height()),
                       kNotFollowed);
      speedOpen = false;
    } else if (speedOpen) {
      speedPath.lineTo(x, y);
    } else {
      speedPath.moveTo(x, y);
      speedOpen = true;
    }
    const double levelY =
        level.bottom() - std::clamp<double>(point.m_level, 0.0, 1.0) * (level.height() - 1);
    if (levelOpen) {
      levelPath.lineTo(x, levelY);
    } else {
      levelPath.moveTo(x, levelY);
      levelOpen = true;
    }
  }
  painter.setPen(QPen(kSpeed, 1.2));
  painter.drawPath(speedPath);
  painter.setPen(QPen(kLevel, 1.2));
  painter.drawPath(levelPath);
  painter.setRenderHint(QPainter::Antialiasing, false);

  if (const std::optional<double> marker = MarkerX()) {
    painter.setPen(QPen(kMarker, 1, Qt::DashLine));
    painter.drawLine(QPointF(*marker, speed.top()), QPointF(*marker, level.bottom()));
  }
}

}  // namespace tavlin
