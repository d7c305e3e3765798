// The bit recognition window: its controls, and each event handed to the core.
#include "BitRecognitionWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>

#include "DebugPictures.h"
#include "DesignLayout.h"
#include "FontFit.h"
#include "Pictures.h"
#include "WindowPlacement.h"
#include "core/Host.h"
#include "debug/DebugCapture.h"
#include "debug/RecordRepair.h"
#include "decode/WavReader.h"
#include "session/Session.h"

namespace tavlin {

namespace {

QPushButton* PictureButton(QWidget* parent, const QPixmap& picture, QRect geometry,
                           const char* tip) {
  auto* button = new QPushButton(parent);
  button->setGeometry(geometry);
  button->setIcon(CrispIcon(picture));
  button->setIconSize(picture.size());
  button->setToolTip(QString::fromLatin1(tip));
  button->setAutoDefault(false);
  return button;
}

QGroupBox* Group(QWidget* parent, const char* title, int y, int height) {
  auto* group = new QGroupBox(QString::fromLatin1(title), parent);
  group->setGeometry(405, y, 53, height);
  return group;
}

QLabel* SunkenText(QWidget* parent, QRect geometry) {
  auto* label = new QLabel(QStringLiteral("Wait"), parent);
  label->setGeometry(geometry);
  label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  return label;
}

// The widest of `texts(value)` over the byte values in `label`'s font.
template <typename Text>
QString WidestText(const QLabel* label, Text texts) {
  QString widest;
  for (int value = 0; value <= 0xFF; ++value) {
    const QString text = QString::fromStdString(texts(value));
    if (label->fontMetrics().horizontalAdvance(text) >
        label->fontMetrics().horizontalAdvance(widest)) {
      widest = text;
    }
  }
  return widest;
}

}  // namespace

BitViewWidget::BitViewWidget(const Session& session, QWidget* parent)
    : QWidget(parent), m_session(session) {
  resize(kBitViewWidth, kBitViewHeight);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setToolTip(QStringLiteral("The waveform around the current bit."));
}

void BitViewWidget::paintEvent(QPaintEvent*) {
  const BitViewImage& view = m_session.m_repair.m_view;
  static_assert(sizeof(Rgb) == 3, "the view's pixels are packed RGB bytes");
  const QImage image(reinterpret_cast<const uchar*>(view.Data()), kBitViewWidth, kBitViewHeight,
                     kBitViewWidth * 3, QImage::Format_RGB888);
  QPainter painter(this);
  DrawPicture(painter, rect(), image);
}

BitRecognitionWindow::BitRecognitionWindow(Session& session, WavReader& wav, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint),
      m_session(session),
      m_bench(RepairBenchOf(session)),
      m_wav(wav) {
  setWindowTitle(QStringLiteral("Tavlin - Debug - Bit Recognition"));
  setFixedSize(470, 342);
  setWindowModality(Qt::ApplicationModal);
  const DebugPictures pictures = LoadDebugPictures();

  auto* frame = new QFrame(this);
  frame->setGeometry(10, 3, 380, 259);
  frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
  // The picture fills its frame but for the frame's line.
  constexpr QRect kViewBox(12, 4, kBitViewWidth, kBitViewHeight);
  m_view = new BitViewWidget(session, this);
  m_view->setGeometry(kViewBox);

  m_slider = new QScrollBar(Qt::Horizontal, this);
  m_slider->setGeometry(10, 265, 380, 16);
  m_slider->setRange(1, kRecordBits);
  m_slider->setPageStep(1);
  m_slider->setToolTip(QStringLiteral("Slide to view different bits within Wavefile."));

  QGroupBox* bit0 = Group(this, "Bit 0", 24, 72);
  m_bit0Up = PictureButton(this, pictures.m_bit0Up, {410, 39, 42, 24}, "Change Current Bit to 0.");
  m_bit0Down =
      PictureButton(this, pictures.m_bit0Down, {410, 65, 42, 24}, "Change Current Bit to 0.");
  QGroupBox* bit1 = Group(this, "Bit 1", 97, 72);
  m_bit1UpDown =
      PictureButton(this, pictures.m_bit1UpDown, {410, 112, 42, 24}, "Change Current Bit to 1.");
  m_bit1DownUp =
      PictureButton(this, pictures.m_bit1DownUp, {410, 138, 42, 24}, "Change Current Bit to 1.");
  QGroupBox* autoGroup = Group(this, "Auto", 170, 95);
  m_scan = new QPushButton(QStringLiteral("&Scan"), this);
  m_scan->setGeometry(410, 185, 42, 22);
  m_scan->setToolTip(QStringLiteral("Attempt Automatic Recognition."));
  m_scan->setAutoDefault(false);
  m_all = new QCheckBox(QStringLiteral("A&ll"), this);
  m_all->setGeometry(415, 210, 37, 22);
  m_all->setToolTip(QStringLiteral("Rescan all bits in record."));
  m_scanStep = new QPushButton(QStringLiteral("Scan &>"), this);
  m_scanStep->setGeometry(410, 232, 42, 22);
  m_scanStep->setToolTip(QStringLiteral("Attempt Automatic Recognition and step to next bit."));
  m_scanStep->setAutoDefault(false);

  m_moveLeft = PictureButton(this, pictures.m_moveLeft, {270, 313, 17, 17},
                             "Adjust detected bit position to Left (-).");
  m_moveRight = PictureButton(this, pictures.m_moveRight, {290, 313, 17, 17},
                              "Adjust detected bit position to Right (+).");
  m_findEnd = new QCheckBox(QStringLiteral("&Find End"), this);
  m_findEnd->setGeometry(315, 310, 60, 22);
  m_findEnd->setToolTip(
      QStringLiteral("Move the bit's end rather than its start with the two arrows."));
  m_previousByte =
      PictureButton(this, pictures.m_previousByte, {270, 290, 17, 17}, "Skip to previous byte.");
  m_nextByte = PictureButton(this, pictures.m_nextByte, {310, 290, 17, 17}, "Skip to next byte.");
  m_nextInconsistent = PictureButton(this, pictures.m_nextInconsistent, {290, 290, 17, 17},
                                     "Skip to next byte with inconsistent copies.");
  m_position = SunkenText(this, {10, 290, 170, 18});
  m_position->setToolTip(QStringLiteral("The record, bit and byte shown."));
  m_copies = SunkenText(this, {185, 290, 80, 18});
  m_copies->setToolTip(QStringLiteral("The byte as copy A and copy B of the record hold it."));
  m_done = new QPushButton(QStringLiteral("&Done"), this);
  m_done->setGeometry(404, 308, 55, 25);
  m_done->setToolTip(QStringLiteral("Return to Debug."));
  m_done->setAutoDefault(false);
  auto* caption = new QLabel(QStringLiteral("Bit Selection"), this);
  caption->setGeometry(400, 6, 60, 20);
  caption->setAlignment(Qt::AlignCenter);
  caption->setToolTip(QStringLiteral("Set the current bit by its shape, or let Scan find it."));

  // The texts grow as the user steps on: room for the last record, bit and
  // byte with the widest value.
  ReserveTextRoom(m_position, {WidestText(m_position, [](int value) {
                    return BitPositionText(kCaptureRecords, kRecordBits, kRecordBytes, value);
                  })});
  ReserveTextRoom(m_copies,
                  {WidestText(m_copies, [](int value) { return BitCopiesText(value, value); })});
  const double factor = FitToFont(this);
  m_view->setGeometry(FitRect(kViewBox, factor));
  MakeResizable(this, {{frame, kGrows},
                       {m_view, kGrows},
                       {m_slider, kWidensAtBottom},
                       {caption, kKeepsRight},
                       {bit0, kKeepsRight},
                       {m_bit0Up, kKeepsRight},
                       {m_bit0Down, kKeepsRight},
                       {bit1, kKeepsRight},
                       {m_bit1UpDown, kKeepsRight},
                       {m_bit1DownUp, kKeepsRight},
                       {autoGroup, kKeepsRight},
                       {m_scan, kKeepsRight},
                       {m_all, kKeepsRight},
                       {m_scanStep, kKeepsRight},
                       {m_position, kKeepsBottom},
                       {m_copies, kKeepsBottom},
                       {m_previousByte, kKeepsBottom},
                       {m_nextInconsistent, kKeepsBottom},
                       {m_nextByte, kKeepsBottom},
                       {m_moveLeft, kKeepsBottom},
                       {m_moveRight, kKeepsBottom},
                       {m_findEnd, kKeepsBottom},
                       {m_done, kKeepsCorner}});

  // Each event is one core action, then the window shows the result.
  auto on = [this](QPushButton* button, auto action) {
    connect(button, &QPushButton::clicked, this, [this, action] {
      action();
      Show();
    });
  };
  on(m_bit0Up, [this] { ChooseBitValue(m_bench, m_wav, 0); });
  on(m_bit0Down, [this] { ChooseBitValue(m_bench, m_wav, 0); });
  on(m_bit1UpDown, [this] { ChooseBitValue(m_bench, m_wav, 1); });
  on(m_bit1DownUp, [this] { ChooseBitValue(m_bench, m_wav, 1); });
  on(m_scan, [this] { ScanClicked(); });
  on(m_scanStep, [this] { ScanBitAndStep(m_bench, m_wav); });
  on(m_moveLeft, [this] { MoveBitStart(m_bench, m_wav, -1, m_findEnd->isChecked()); });
  on(m_moveRight, [this] { MoveBitStart(m_bench, m_wav, +1, m_findEnd->isChecked()); });
  on(m_previousByte, [this] { GoToPreviousByte(m_bench, m_wav); });
  on(m_nextByte, [this] { GoToNextByte(m_bench, m_wav); });
  on(m_nextInconsistent, [this] { GoToNextInconsistentByte(m_bench, m_wav); });
  connect(m_slider, &QScrollBar::valueChanged, this, &BitRecognitionWindow::SliderMoved);
  connect(m_done, &QPushButton::clicked, this, &QDialog::accept);

  if (QWidget* over = QApplication::activeWindow()) {
    move(over->geometry().center() - rect().center());
  } else {
    move(309, 262);
  }
  RememberPlacement(this, nullptr, QStringLiteral("bitRecognition"));
  Show();
}

void BitRecognitionWindow::Show() {
  const RecordRepairState& bits = m_session.m_repair;
  {
    const QSignalBlocker blocker(m_slider);
    m_slider->setValue(bits.m_currentBit);
  }
  m_position->setText(QString::fromStdString(bits.m_positionText));
  m_copies->setText(QString::fromStdString(bits.m_copiesText));
  m_view->update();
}

void BitRecognitionWindow::SliderMoved(int position) {
  GoToBit(m_bench, m_wav, position);
  Show();
}

void BitRecognitionWindow::ScanClicked() {
  if (m_all->isChecked()) {
    ScanAllBits(m_bench, m_wav);
    m_all->setChecked(false);
  } else {
    ScanBit(m_bench, m_wav);
  }
}

void RunBitRecognition(Session& session, Host& host, int record, QWidget* parent,
                       Preferences* preferences) {
  WavReader wav;
  RepairBench bench = RepairBenchOf(session);
  if (!OpenBitRecognition(bench, host, wav, session.m_run.Recording(), record)) return;
  BitRecognitionWindow window(session, wav, parent);
  RememberPlacement(&window, preferences, QStringLiteral("bitRecognition"));
  window.exec();
  wav.Close();
}

}  // namespace tavlin
