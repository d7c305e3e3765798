#pragma once
// The tape map as a timeline: what Recover found along the recording, drawn
// at the screen's own resolution. A time axis in minutes and seconds runs
// along the top; under it each record is a cell placed at its time on the
// tape, as long as its two copies last, coloured by how it was read; under
// those the tape's speed and level. The view zooms (Ctrl and the wheel, or the
// window's buttons) and scrolls (the wheel, the window's scroll bar); a click
// selects a record and marks its time on the speed and level graphs, and the
// tooltip of a cell gives its verdict and the chance it is wrong.

#include <QWidget>
#include <optional>
#include <vector>

#include "recover/RecoverTypes.h"
#include "recover/TapeMapPicture.h"

namespace tavlin {

// How long a record's two copies last on the tape, in seconds.
double RecordSpanSeconds();

// Where the ticks of a time axis go: multiples of the smallest step of
// 0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30 s, 1, 2, 5, 10, 15, 30 min, 1 h, ... that
// keeps `leastPixels` between two ticks at `secondsPerPixel`.
double TickStep(double secondsPerPixel, int leastPixels);
// The ticks from `from` to `to` seconds with that step.
std::vector<double> TickSeconds(double from, double to, double step);

class TapeTimelineView : public QWidget {
  Q_OBJECT

 public:
  explicit TapeTimelineView(QWidget* parent = nullptr);

  // Shows `tape` (which must outlive the view, or be shown anew) whole.
  void SetTape(const RecoveredTape* tape);

  // The visible stretch: its start and the seconds one pixel covers.
  double StartSeconds() const { return m_start; }
  double SecondsPerPixel() const { return m_secondsPerPixel; }
  double VisibleSeconds() const { return m_secondsPerPixel * width(); }
  // The x of a time, and the time at an x.
  double XOf(double seconds) const { return (seconds - m_start) / m_secondsPerPixel; }
  double SecondsAt(double x) const { return m_start + x * m_secondsPerPixel; }

  // The whole tape in the view.
  void ShowWhole();
  // Zooms in (factor above 1) or out about the time at `x`.
  void ZoomBy(double factor, double x);
  void ScrollTo(double startSeconds);

  // Where a record's cell is: its time on the tape (estimated for a record
  // Recover never reached: after the one before it), and its box in the view.
  double RecordSeconds(int file, int record) const;
  QRectF CellBox(int file, int record) const;
  std::optional<TapeMapCell> CellAt(const QPointF& point) const;

  // The record clicked last (or selected), marked in the view; none after SetTape.
  void Select(std::optional<TapeMapCell> cell);
  std::optional<TapeMapCell> Selected() const { return m_selected; }
  // The x of the selection's marker on the graphs; none when nothing is selected.
  std::optional<double> MarkerX() const;

  // The bands, top to bottom: the axis, the file names, the records, the
  // speed and the level graphs.
  QRect AxisBand() const;
  QRect RecordBand() const;
  QRect SpeedBand() const;
  QRect LevelBand() const;

  // The text of a record's tooltip.
  QString RecordText(int file, int record) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  void RecordClicked(int file, int record);
  // The visible stretch changed (zoom, scroll, size).
  void ViewChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

 private:
  double TapeSeconds() const;
  // The longest and shortest stretches the view shows.
  double MostSecondsPerPixel() const;
  double LeastSecondsPerPixel() const;
  void Clamp();
  int LineHeight() const;
  void PaintAxis(QPainter& painter) const;
  void PaintRecords(QPainter& painter) const;
  void PaintGraphs(QPainter& painter) const;

  const RecoveredTape* m_tape = nullptr;
  double m_start = 0;
  double m_secondsPerPixel = 1;
  bool m_whole = true;  // the whole tape shows, and keeps showing as the view is resized
  std::optional<TapeMapCell> m_selected;
};

}  // namespace tavlin
