#include "TapeMapWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "FontFit.h"
#include "TapeTimeline.h"
#include "TimeText.h"
#include "WindowPlacement.h"
#include "recover/TapeMapPicture.h"
#include "session/RecoverCommand.h"

namespace tavlin {

namespace {

// The scroll bar counts in milliseconds of tape.
constexpr double kScrollUnitsPerSecond = 1000.0;
constexpr double kButtonZoom = 2.0;

QLabel* Swatch(RecordStatus status, const QString& text, const QString& tip, QWidget* parent) {
  const Rgb colour = RecordStatusColour(status);
  auto* label = new QLabel(parent);
  label->setText(QStringLiteral("<span style=\"background:rgb(%1,%2,%3)\">&nbsp;&nbsp;&nbsp;"
                                "</span>&nbsp;%4")
                     .arg(colour.m_r)
                     .arg(colour.m_g)
                     .arg(colour.m_b)
                     .arg(text));
  label->setToolTip(tip);
  return label;
}

QString Seconds(double seconds) {
  return QString::number(seconds, 'f', 2) + QStringLiteral(" s");
}

QPushButton* Button(const QString& text, const QString& tip, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setToolTip(tip);
  button->setAutoDefault(false);
  return button;
}

}  // namespace

TapeMapWindow::TapeMapWindow(QWidget* parent, Preferences* preferences)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowMaximizeButtonHint) {
  setWindowTitle(QStringLiteral("Tavlin - Tape Map"));
  auto* layout = new QVBoxLayout(this);
  m_summary = new QLabel(this);
  m_summary->setToolTip(QStringLiteral("What Recover found on the recording."));
  layout->addWidget(m_summary);

  auto* zoom = new QHBoxLayout;
  m_zoomIn = Button(QStringLiteral("Zoom &In"),
                    QStringLiteral("Show half as much of the tape (Ctrl and the wheel)."), this);
  m_zoomOut =
      Button(QStringLiteral("Zoom &Out"), QStringLiteral("Show twice as much of the tape."), this);
  m_whole = Button(QStringLiteral("&Whole Tape"),
                   QStringLiteral("Show the tape from start to end."), this);
  zoom->addWidget(m_zoomIn);
  zoom->addWidget(m_zoomOut);
  zoom->addWidget(m_whole);
  zoom->addStretch();
  layout->addLayout(zoom);

  m_timeline = new TapeTimelineView(this);
  m_timeline->setToolTip(QStringLiteral("Click a record to see where it lies on the tape."));
  layout->addWidget(m_timeline, 1);
  m_scroll = new QScrollBar(Qt::Horizontal, this);
  m_scroll->setToolTip(QStringLiteral("Scroll along the tape (the wheel)."));
  layout->addWidget(m_scroll);

  auto* legend = new QHBoxLayout;
  legend->addWidget(Swatch(RecordStatus::CopyA, QStringLiteral("copy A"),
                           QStringLiteral("Read from its first copy."), this));
  legend->addWidget(Swatch(RecordStatus::CopyB, QStringLiteral("copy B"),
                           QStringLiteral("Read from its second copy."), this));
  legend->addWidget(Swatch(RecordStatus::Combined, QStringLiteral("A+B"),
                           QStringLiteral("Read from both copies added bit by bit."), this));
  legend->addWidget(Swatch(RecordStatus::Repaired, QStringLiteral("repaired"),
                           QStringLiteral("Its weakest bits set to meet its checksum."), this));
  legend->addWidget(Swatch(RecordStatus::Bad, QStringLiteral("BAD"),
                           QStringLiteral("No reading could be trusted."), this));
  legend->addStretch();
  layout->addLayout(legend);
  // The explanation wraps: the timeline, not this line, sets the window's width.
  auto* explanation = new QLabel(
      QStringLiteral("Along the time axis: one cell per record at its place on the tape. Below: "
                     "the tape's speed (\u00b120 %, blue; dark red where no cells could be "
                     "followed) and its level (white)."),
      this);
  explanation->setWordWrap(true);
  layout->addWidget(explanation);
  m_info = new QLabel(QStringLiteral("Click a record to see where it lies on the tape."), this);
  m_info->setWordWrap(true);
  m_info->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(m_info);

  // The timeline grows with the font, as the windows drawn at pixel boxes do.
  const double factor = parent ? FitFactor(parent->window()) : 1.0;
  m_timeline->setMinimumSize(FitSize({kTapeMapWidth, kTapeMapHeight * 2 / 3}, factor));
  resize(FitSize({kTapeMapWidth + 24, kTapeMapHeight + 150}, factor));

  connect(m_timeline, &TapeTimelineView::RecordClicked, this, &TapeMapWindow::ShowRecord);
  connect(m_timeline, &TapeTimelineView::ViewChanged, this, &TapeMapWindow::FollowView);
  connect(m_scroll, &QScrollBar::valueChanged, this,
          [this](int value) { m_timeline->ScrollTo(value / kScrollUnitsPerSecond); });
  connect(m_zoomIn, &QPushButton::clicked, this,
          [this] { m_timeline->ZoomBy(kButtonZoom, m_timeline->width() / 2.0); });
  connect(m_zoomOut, &QPushButton::clicked, this,
          [this] { m_timeline->ZoomBy(1.0 / kButtonZoom, m_timeline->width() / 2.0); });
  connect(m_whole, &QPushButton::clicked, m_timeline, &TapeTimelineView::ShowWhole);
  RememberPlacement(this, preferences, QStringLiteral("tapeMap"));
}

void TapeMapWindow::Show(const RecoveredTape& tape, const QString& fileName) {
  m_tape = tape;
  m_timeline->SetTape(&m_tape);
  int records = 0;
  int bad = 0;
  for (const RecoveredFile& file : m_tape.m_files) {
    records += static_cast<int>(file.m_records.size());
    bad += static_cast<int>(file.m_records.size()) - file.OkCount();
  }
  m_summary->setText(QStringLiteral("%1: %2 file(s), %3 record(s), %4 BAD, %5 long")
                         .arg(fileName)
                         .arg(m_tape.m_files.size())
                         .arg(records)
                         .arg(bad)
                         .arg(MinutesSeconds(m_tape.m_seconds, true)));
  m_info->setText(QStringLiteral("Click a record to see where it lies on the tape."));
}

void TapeMapWindow::FollowView() {
  const QSignalBlocker blocker(m_scroll);
  const double shown = m_timeline->VisibleSeconds();
  double length = m_tape.m_seconds;
  for (size_t f = 0; f < m_tape.m_files.size(); ++f) {
    const int last = static_cast<int>(m_tape.m_files[f].m_records.size()) - 1;
    if (last >= 0) {
      length = std::max(length,
                        m_timeline->RecordSeconds(static_cast<int>(f), last) + RecordSpanSeconds());
    }
  }
  const int page = static_cast<int>(std::lround(shown * kScrollUnitsPerSecond));
  m_scroll->setRange(
      0, std::max(0, static_cast<int>(std::lround(length * kScrollUnitsPerSecond)) - page));
  m_scroll->setPageStep(std::max(page, 1));
  m_scroll->setSingleStep(std::max(page / 10, 1));
  m_scroll->setValue(
      static_cast<int>(std::lround(m_timeline->StartSeconds() * kScrollUnitsPerSecond)));
  m_zoomIn->setEnabled(m_timeline->SecondsPerPixel() > 0.0021);
  m_zoomOut->setEnabled(m_scroll->maximum() > 0);
  m_whole->setEnabled(m_scroll->maximum() > 0);
}

void TapeMapWindow::ShowRecord(int file, int record) {
  if (file < 0 || file >= static_cast<int>(m_tape.m_files.size())) return;
  const RecoveredFile& f = m_tape.m_files[static_cast<size_t>(file)];
  if (record < 0 || record >= static_cast<int>(f.m_records.size())) return;
  m_timeline->Select(TapeMapCell{file, record});
  const RecoveredRecord& r = f.m_records[static_cast<size_t>(record)];
  QString text =
      QStringLiteral("File %1, record %2: %3")
          .arg(file + 1)
          .arg(record + 1)
          .arg(QString::fromLatin1(RecordStatusText(r.m_status).data(),
                                   static_cast<int>(RecordStatusText(r.m_status).size())));
  if (r.m_seconds >= 0) {
    text += QStringLiteral(", at ") + Seconds(r.m_seconds) + QStringLiteral(" (") +
            MinutesSeconds(r.m_seconds, true) + QLatin1Char(')');
  }
  if (r.m_status == RecordStatus::Bad && r.m_seconds >= 0) {
    // Each record's two copies lie within half a second; a little before
    // copy A gives the deck's heads time to settle.
    text += QStringLiteral(
                ". Record again from about %1 to %2 and run Recover on the new "
                "recording.")
                .arg(MinutesSeconds(std::max(0.0, r.m_seconds - 2.0), true))
                .arg(MinutesSeconds(r.m_seconds + 2.0, true));
  }
  m_info->setText(text);
}

}  // namespace tavlin
