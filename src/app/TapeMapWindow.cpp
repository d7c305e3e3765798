#include "TapeMapWindow.h"

#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "session/RecoverCommand.h"

namespace tavlin {

static_assert(sizeof(Rgb) == 3, "the picture is read as packed 24-bit RGB");

// The picture at its own size; clicks are handed to the window.
class TapeMapView : public QWidget {
 public:
  TapeMapView(const TapeMapImage& picture, TapeMapWindow& window)
      : QWidget(&window), m_picture(picture), m_window(window) {
    setFixedSize(kTapeMapWidth, kTapeMapHeight);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const QImage image(reinterpret_cast<const uchar*>(m_picture.Data()), kTapeMapWidth,
                       kTapeMapHeight, kTapeMapWidth * 3, QImage::Format_RGB888);
    QPainter(this).drawImage(0, 0, image);
  }
  void mousePressEvent(QMouseEvent* event) override {
    m_window.ClickAt(event->position().toPoint().x(), event->position().toPoint().y());
  }

 private:
  const TapeMapImage& m_picture;
  TapeMapWindow& m_window;
};

namespace {

QLabel* Swatch(RecordStatus status, const QString& text, QWidget* parent) {
  const Rgb colour = RecordStatusColour(status);
  auto* label = new QLabel(parent);
  label->setText(QStringLiteral("<span style=\"background:rgb(%1,%2,%3)\">&nbsp;&nbsp;&nbsp;"
                                "</span>&nbsp;%4")
                     .arg(colour.m_r)
                     .arg(colour.m_g)
                     .arg(colour.m_b)
                     .arg(text));
  return label;
}

QString Seconds(double seconds) {
  return QString::number(seconds, 'f', 2) + QStringLiteral(" s");
}

}  // namespace

TapeMapWindow::TapeMapWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(QStringLiteral("Tavlin - Tape Map"));
  auto* layout = new QVBoxLayout(this);
  m_summary = new QLabel(this);
  layout->addWidget(m_summary);
  m_view = new TapeMapView(m_picture, *this);
  layout->addWidget(m_view);
  auto* legend = new QHBoxLayout;
  legend->addWidget(Swatch(RecordStatus::CopyA, QStringLiteral("copy A"), this));
  legend->addWidget(Swatch(RecordStatus::CopyB, QStringLiteral("copy B"), this));
  legend->addWidget(Swatch(RecordStatus::Combined, QStringLiteral("A+B"), this));
  legend->addWidget(Swatch(RecordStatus::Repaired, QStringLiteral("repaired"), this));
  legend->addWidget(Swatch(RecordStatus::Bad, QStringLiteral("BAD"), this));
  legend->addStretch();
  layout->addLayout(legend);
  // The explanation wraps: the picture, not this line, sets the window's width.
  auto* explanation = new QLabel(
      QStringLiteral("Above: one row per file, one cell per record. Below: the tape's speed "
                     "(\u00b120 %, blue; dark red where no cells could be followed) and its "
                     "level (white) from start to end."),
      this);
  explanation->setWordWrap(true);
  layout->addWidget(explanation);
  m_info = new QLabel(QStringLiteral("Click a record to see where it lies on the tape."), this);
  m_info->setWordWrap(true);
  layout->addWidget(m_info);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TapeMapWindow::Show(const RecoveredTape& tape, const QString& fileName) {
  m_tape = tape;
  DrawTapeMap(m_tape, m_picture);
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
                         .arg(Seconds(m_tape.m_seconds)));
  m_info->setText(QStringLiteral("Click a record to see where it lies on the tape."));
  m_view->update();
}

void TapeMapWindow::ClickAt(int x, int y) {
  const std::optional<TapeMapCell> cell = TapeMapCellAt(m_tape, x, y);
  if (!cell) return;
  const RecoveredRecord& record = m_tape.m_files[static_cast<size_t>(cell->m_file)]
                                      .m_records[static_cast<size_t>(cell->m_record)];
  QString text =
      QStringLiteral("File %1, record %2: %3")
          .arg(cell->m_file + 1)
          .arg(cell->m_record + 1)
          .arg(QString::fromLatin1(RecordStatusText(record.m_status).data(),
                                   static_cast<int>(RecordStatusText(record.m_status).size())));
  if (record.m_seconds >= 0) text += QStringLiteral(", at ") + Seconds(record.m_seconds);
  if (record.m_status == RecordStatus::Bad && record.m_seconds >= 0) {
    // Each record's two copies lie within half a second; a little before
    // copy A gives the deck's heads time to settle.
    text += QStringLiteral(
                ". Record again from about %1 to %2 and run Recover on the new "
                "recording.")
                .arg(Seconds(std::max(0.0, record.m_seconds - 2.0)))
                .arg(Seconds(record.m_seconds + 2.0));
  }
  m_info->setText(text);
}

}  // namespace tavlin
