// The bit recognition window driven offscreen: its controls, the view copied
// from the core's picture, and every event of its table acting on the record.
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "BitRecognitionWindow.h"
#include "FontFit.h"
#include "GuiTestSupport.h"
#include "core/Host.h"
#include "debug/RecordRepair.h"
#include "decode/WavReader.h"
#include "session/Session.h"
#include "synth/SaveWav.h"

using namespace tavlin;

namespace {

constexpr int kRecord = 2;

int DataByte(int record, int i) {
  return (record * 41 + i * 23) & 0xFF;
}

// Where data bit 1 of a record's copy A starts in a recording made from a FIAD.
int64_t CopyAStart(int record) {
  return kWavHeaderBytes + TapeDataCell(record, TapeCopy::A, 1) * kCellSamples;
}

class MessageHost : public Host {
 public:
  void ShowMessage(const std::string& title, const std::string& text) override {
    m_messages.push_back(title + "|" + text);
  }
  std::vector<std::string> m_messages;
};

}  // namespace

class BitRecognitionWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(m_dir.isValid());
    const Fiad slot = ProgramFiad("", test::RecordImage(3, [](int i) {
                                    return DataByte(i / kRecordBytes + 1, i % kRecordBytes + 1);
                                  }));
    QByteArray wav;
    QVERIFY(StreamWav(TuningSettings{}, slot, [&wav](std::span<const uint8_t> bytes) {
      wav.append(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    }));
    m_wavPath = m_dir.filePath("tape.wav");
    QVERIFY(test::WriteBytes(m_wavPath, wav));
  }

  void init() {
    m_session = CreateSession();
    m_session->m_run.m_wavPath = m_wavPath.toStdString();
    m_session->m_capture.m_capturedCount = 3;
    m_session->m_capture.m_copyAFilePos[kRecord] = CopyAStart(kRecord);
    for (int i = 1; i <= 64; ++i) {
      m_session->m_capture.m_recordBytes[kRecord][i] = static_cast<int16_t>(DataByte(kRecord, i));
      // The last conversion read byte 20 differently in its two copies.
      m_session->m_tape.m_byteStream[StreamDataIndex(kRecord, TapeCopy::A, i)] =
          DataByte(kRecord, i);
      m_session->m_tape.m_byteStream[StreamDataIndex(kRecord, TapeCopy::B, i)] =
          DataByte(kRecord, i) ^ (i == 20);
    }
    m_wav = std::make_unique<WavReader>();
    QVERIFY(OpenBitRecognition(RepairBenchOf(*m_session), m_host, *m_wav,
                               m_session->m_run.Recording(), kRecord));
  }

  void cleanup() { m_wav.reset(); }

  void controls() {
    BitRecognitionWindow window(*m_session, *m_wav);
    QCOMPARE(window.windowTitle(), QStringLiteral("Tavlin - Debug - Bit Recognition"));
    // The boxes as drawn, times the window's factor for its font.
    const double factor = FitFactor(&window);
    const auto fit = [factor](const QRect& design) { return FitRect(design, factor); };
    QCOMPARE(window.size(), FitSize({470, 342}, factor));
    QVERIFY(window.windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(window.windowFlags() & Qt::WindowMinimizeButtonHint));
    QCOMPARE(window.minimumSize(), window.size());  // the first size is the smallest
    // The picture fills its frame, but for the frame's line.
    QCOMPARE(window.View()->geometry(), fit({12, 4, 376, 256}));
    QScrollBar* slider = window.BitSlider();
    QCOMPARE(slider->geometry(), fit({10, 265, 380, 16}));
    QCOMPARE(slider->orientation(), Qt::Horizontal);
    QCOMPARE(slider->minimum(), 1);
    QCOMPARE(slider->maximum(), 512);
    QCOMPARE(slider->pageStep(), 1);
    QCOMPARE(slider->value(), 1);
    QCOMPARE(slider->toolTip(), QStringLiteral("Slide to view different bits within Wavefile."));
    const struct {
      QPushButton* m_button;
      QRect m_geometry;
      QSize m_picture;
      const char* m_tip;
    } pictures[] = {
        {window.Bit0UpButton(), {410, 39, 42, 24}, {37, 20}, "Change Current Bit to 0."},
        {window.Bit0DownButton(), {410, 65, 42, 24}, {37, 20}, "Change Current Bit to 0."},
        {window.Bit1UpDownButton(), {410, 112, 42, 24}, {37, 20}, "Change Current Bit to 1."},
        {window.Bit1DownUpButton(), {410, 138, 42, 24}, {37, 20}, "Change Current Bit to 1."},
        {window.MoveLeftButton(),
         {270, 313, 17, 17},
         {14, 13},
         "Adjust detected bit position to Left (-)."},
        {window.MoveRightButton(),
         {290, 313, 17, 17},
         {14, 13},
         "Adjust detected bit position to Right (+)."},
        {window.PreviousByteButton(), {270, 290, 17, 17}, {14, 13}, "Skip to previous byte."},
        {window.NextByteButton(), {310, 290, 17, 17}, {14, 13}, "Skip to next byte."},
        {window.NextInconsistentButton(),
         {290, 290, 17, 17},
         {14, 13},
         "Skip to next byte with inconsistent copies."},
    };
    for (const auto& p : pictures) {
      QCOMPARE(p.m_button->geometry(), fit(p.m_geometry));
      QCOMPARE(p.m_button->toolTip(), QString::fromLatin1(p.m_tip));
      QVERIFY(!p.m_button->icon().isNull());
      QCOMPARE(p.m_button->icon().availableSizes().value(0), p.m_picture);
    }
    QCOMPARE(test::Shown(window.ScanButton()->text()), QStringLiteral("Scan"));
    QCOMPARE(window.ScanButton()->geometry(), fit({410, 185, 42, 22}));
    QCOMPARE(window.ScanButton()->toolTip(), QStringLiteral("Attempt Automatic Recognition."));
    QCOMPARE(test::Shown(window.AllBox()->text()), QStringLiteral("All"));
    QCOMPARE(window.AllBox()->geometry(), fit({415, 210, 37, 22}));
    QCOMPARE(window.AllBox()->toolTip(), QStringLiteral("Rescan all bits in record."));
    QCOMPARE(test::Shown(window.ScanStepButton()->text()), QStringLiteral("Scan >"));
    QCOMPARE(window.ScanStepButton()->toolTip(),
             QStringLiteral("Attempt Automatic Recognition and step to next bit."));
    QCOMPARE(test::Shown(window.FindEndBox()->text()), QStringLiteral("Find End"));
    QCOMPARE(window.FindEndBox()->geometry(), fit({315, 310, 60, 22}));
    QCOMPARE(test::Shown(window.DoneButton()->text()), QStringLiteral("Done"));
    QCOMPARE(window.DoneButton()->geometry(), fit({404, 308, 55, 25}));
    QCOMPARE(window.DoneButton()->toolTip(), QStringLiteral("Return to Debug."));
    QCOMPARE(window.PositionText()->geometry(), fit({10, 290, 170, 18}));
    QCOMPARE(window.CopiesText()->geometry(), fit({185, 290, 80, 18}));
    QVERIFY(test::FindByText<QLabel>(&window, QStringLiteral("Bit Selection")));
    QStringList groups;
    for (QGroupBox* group : window.findChildren<QGroupBox*>()) groups << group->title();
    QCOMPARE(groups, QStringList({"Bit 0", "Bit 1", "Auto"}));
    QCOMPARE(window.PositionText()->text(),
             QString::asprintf("Rec:2  Bit:1  Byte:1  Val:%02X", DataByte(kRecord, 1)));
    QCOMPARE(window.CopiesText()->text(),
             QString::asprintf("Copies:%02X , %02X", DataByte(kRecord, 1), DataByte(kRecord, 1)));
  }

  // The window shows the core's picture over the whole view: at a whole
  // multiple of its size each of its pixels is a square of the same colour.
  void viewShowsThePicture() {
    BitRecognitionWindow window(*m_session, *m_wav);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QSize first = window.View()->size();
    const int times = std::max({2, (first.width() + 375) / 376, (first.height() + 255) / 256});
    window.resize(window.size() + QSize(376, 256) * times - first);
    QTRY_COMPARE(window.View()->size(), QSize(376, 256) * times);
    GoToBit(RepairBenchOf(*m_session), *m_wav, 77);
    window.View()->repaint();
    const QImage shown = window.View()->grab().toImage().convertToFormat(QImage::Format_RGB888);
    QCOMPARE(shown.size(), QSize(376, 256) * times);
    const BitViewImage& view = m_session->m_repair.m_view;
    int differing = 0;
    for (int y = 0; y < 256 * times; ++y) {
      for (int x = 0; x < 376 * times; ++x) {
        const QRgb pixel = shown.pixel(x, y);
        const Rgb expected = view.At(x / times, y / times);
        differing += (qRed(pixel) == expected.m_r && qGreen(pixel) == expected.m_g &&
                      qBlue(pixel) == expected.m_b)
                         ? 0
                         : 1;
      }
    }
    QCOMPARE(differing, 0);
  }

  // Each row: the button, the bit before, the bit after, and what the
  // captured byte of that bit becomes (-1: unchanged).
  void eventTable() {
    enum Button {
      Bit0Up,
      Bit0Down,
      Bit1UpDown,
      Bit1DownUp,
      PreviousByte,
      NextByte,
      Inconsistent,
      ScanStep
    };
    const struct {
      Button m_button;
      int m_from;
      int m_to;
      int m_newByte;  // byte of bit m_from after the event
    } cases[] = {
        {Bit1UpDown, 1, 1, DataByte(kRecord, 1) | 0x80},
        {Bit1DownUp, 10, 10, DataByte(kRecord, 2) | 0x40},
        {Bit0Up, 8, 8, DataByte(kRecord, 1) & 0xFE},
        {Bit0Down, 12, 12, DataByte(kRecord, 2) & 0xEF},
        {PreviousByte, 16, 1, -1},
        {PreviousByte, 8, 8, -1},
        {NextByte, 8, 9, -1},
        {NextByte, 504, 504, -1},
        {Inconsistent, 1, 153, -1},  // byte 20
        {Inconsistent, 160, 153, -1},
        {Inconsistent, 161, 161, -1},
        {ScanStep, 1, 2, -1},
        {ScanStep, 512, 512, -1},
    };
    for (const auto& c : cases) {
      init();
      BitRecognitionWindow window(*m_session, *m_wav);
      window.BitSlider()->setValue(c.m_from);  // the slider moves the view
      QCOMPARE(m_session->m_repair.m_currentBit, c.m_from);
      QPushButton* buttons[] = {window.Bit0UpButton(),           window.Bit0DownButton(),
                                window.Bit1UpDownButton(),       window.Bit1DownUpButton(),
                                window.PreviousByteButton(),     window.NextByteButton(),
                                window.NextInconsistentButton(), window.ScanStepButton()};
      QTest::mouseClick(buttons[c.m_button], Qt::LeftButton);
      const int bit = m_session->m_repair.m_currentBit;
      QCOMPARE(bit, c.m_to);
      QCOMPARE(window.BitSlider()->value(), c.m_to);
      const int byte = ByteOfBit(c.m_from);
      const int expected = c.m_newByte >= 0 ? c.m_newByte : DataByte(kRecord, byte);
      QCOMPARE(int(m_session->m_capture.m_recordBytes[kRecord][byte]), expected);
      QVERIFY(window.PositionText()->text().startsWith(
          QStringLiteral("Rec:2  Bit:%1  Byte:%2  Val:").arg(bit).arg(ByteOfBit(bit))));
      QCOMPARE(window.PositionText()->text().toStdString(), m_session->m_repair.m_positionText);
      QCOMPARE(window.CopiesText()->text().toStdString(), m_session->m_repair.m_copiesText);
    }
  }

  // "Scan" with "All" recognises every bit again: a spoiled record comes back,
  // bit 512 is current and "All" is cleared. Without "All" only the current bit.
  void scan() {
    BitRecognitionWindow window(*m_session, *m_wav);
    auto& bytes = m_session->m_capture.m_recordBytes[kRecord];
    for (int i = 1; i <= 64; ++i) bytes[i] = 0;
    window.BitSlider()->setValue(3);
    QTest::mouseClick(window.ScanButton(), Qt::LeftButton);
    QCOMPARE(int(bytes[1]), DataByte(kRecord, 1) & 0x20);  // bit 3 alone
    QCOMPARE(m_session->m_repair.m_currentBit, 3);
    window.AllBox()->setChecked(true);
    QTest::mouseClick(window.ScanButton(), Qt::LeftButton);
    for (int i = 1; i <= 64; ++i) QCOMPARE(int(bytes[i]), DataByte(kRecord, i));
    QCOMPARE(m_session->m_repair.m_currentBit, 512);
    QCOMPARE(window.BitSlider()->value(), 512);
    QVERIFY(!window.AllBox()->isChecked());
  }

  // The move buttons shift the current bit's start; "Find End" finds the
  // later boundaries again.
  void moveBoundary() {
    BitRecognitionWindow window(*m_session, *m_wav);
    window.BitSlider()->setValue(30);
    auto& positions = m_session->m_repair.m_bitPositions;
    const auto before = positions;
    QTest::mouseClick(window.MoveRightButton(), Qt::LeftButton);
    QTest::mouseClick(window.MoveRightButton(), Qt::LeftButton);
    QTest::mouseClick(window.MoveLeftButton(), Qt::LeftButton);
    auto expected = before;
    expected[30] += 1;
    QCOMPARE(positions, expected);
    positions[40] = 0;  // spoiled
    window.FindEndBox()->setChecked(true);
    QTest::mouseClick(window.MoveLeftButton(), Qt::LeftButton);
    QCOMPARE(positions[30], before[30]);
    QCOMPARE(positions[40], before[40]);
    QCOMPARE(m_session->m_repair.m_currentBit, 30);
  }

  void doneCloses() {
    BitRecognitionWindow window(*m_session, *m_wav);
    window.show();
    QTest::mouseClick(window.DoneButton(), Qt::LeftButton);
    QVERIFY(!window.isVisible());
  }

 private:
  QTemporaryDir m_dir;
  QString m_wavPath;
  std::unique_ptr<Session> m_session;
  std::unique_ptr<WavReader> m_wav;
  MessageHost m_host;
};

QTEST_MAIN(BitRecognitionWindowTest)
#include "BitRecognitionWindowTest.moc"
