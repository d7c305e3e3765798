// A conversion run in the real main window with the Status and Monitor boxes
// ticked: the two windows open beside it, follow the run at every poll and
// close at its end. The recording is made by the core's WAV writer.
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

#include <QScreen>
#include "FontFit.h"
#include "GuiTestSupport.h"

#include "MonitorWindow.h"
#include "QtHost.h"
#include "StatusWindow.h"
#include "WindowPlacement.h"
#include "synth/SaveWav.h"

using namespace tavlin;
using namespace tavlin::test;

namespace {

constexpr int kRecords = 3;

// A program file of kRecords records, written as a cassette recording.
QString WriteRecording(const QTemporaryDir& dir) {
  const Fiad slot =
      ProgramFiad("WATCHED", test::RecordImage(kRecords, [](int i) { return i * 13 + 5; }));
  const QString path = dir.filePath(QStringLiteral("watched.wav"));
  if (!SaveWav(TuningSettings{}, slot, path.toStdString()).IsOk()) return {};
  return path;
}

int CountPixels(const QImage& image, QRgb colour) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) count += image.pixel(x, y) == colour;
  }
  return count;
}

// What the windows showed at the polls of one run.
struct Watch {
  int m_polls = 0;
  int m_statusPolls = 0;
  int m_monitorPolls = 0;
  QString m_firstByteIndex = QStringLiteral("unseen");
  QString m_fileSize;
  QPoint m_statusPos;
  double m_statusFactor = 0;
  QPoint m_monitorPos;
  QSize m_statusSize;
  QSize m_monitorSize;
  QString m_statusTitle;
  QString m_monitorTitle;
  int m_byteMatches = 0;  // byte fields that agree with the tape's byte stream
  int m_byteMismatches = 0;
  int m_badFieldTexts = 0;  // fields not in their number format
  QString m_recordCount;    // the last record count shown
  int m_highestRecord = 0;
  int64_t m_lastWavPos = -1;
  int m_maxRed = 0;
  int m_maxWhite = 0;
  bool m_compared = false;  // the window was compared with the picture
  bool m_showsPicture = false;
};

class RunWindowsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    m_fixture = std::make_unique<MainWindowFixture>();
    m_fixture->Show();
    QVERIFY(m_dir.isValid());
    m_path = WriteRecording(m_dir);
    QVERIFY(!m_path.isEmpty());
    m_fixture->GetSession().m_run.m_wavPath = m_path.toStdString();
    m_fixture->Window().ApplyEnablingRules();
    QVERIFY(m_fixture->Window().StartButton()->isEnabled());
  }
  void cleanup() { m_fixture.reset(); }

  void statusAndMonitorFollowTheRun() {
    MainWindow& window = m_fixture->Window();
    QTest::mouseClick(window.StatusBox(), Qt::LeftButton);
    QTest::mouseClick(window.MonitorBox(), Qt::LeftButton);
    Watch watch;
    Run([&](QtHost& host) { Observe(host, watch); });

    const QFileInfo recording(m_path);
    QCOMPARE(recording.size(), qint64{311084});
    QVERIFY(watch.m_statusPolls > 0);
    QCOMPARE(watch.m_statusTitle, QStringLiteral("Tavlin - Status"));
    // Both offsets were drawn for the design font and grow with the fit: the
    // Status window's by its own factor (it makes room for its width), the
    // Monitor's by the main window's.
    QVERIFY(watch.m_statusFactor >= 1.0);
    // Where a place beside the main window would run off the screen, the
    // window is moved onto it.
    const QRect screen = window.screen()->availableGeometry();
    QCOMPARE(watch.m_statusPos,
             PlacedInside({window.pos() - QPoint(FitLength(174, watch.m_statusFactor), 0),
                           watch.m_statusSize},
                          FrameMargins(&window), screen, {})
                 .topLeft());
    QCOMPARE(watch.m_fileSize, QStringLiteral("304Kb"));  // 303.79, rounded half up
    QCOMPARE(watch.m_firstByteIndex, QString());          // empty before the first byte
    QVERIFY(watch.m_byteMatches > 0);
    QCOMPARE(watch.m_byteMismatches, 0);
    QCOMPARE(watch.m_badFieldTexts, 0);
    QCOMPARE(watch.m_recordCount, QString::number(kRecords));
    QVERIFY(watch.m_highestRecord >= 1 && watch.m_highestRecord <= kRecords);
    QVERIFY(watch.m_lastWavPos > 0 && watch.m_lastWavPos <= recording.size());

    QVERIFY(watch.m_monitorPolls > 0);
    // Named as its check box is.
    QCOMPARE(watch.m_monitorTitle,
             QStringLiteral("Tavlin - ") + Shown(window.MonitorBox()->text()));
    QCOMPARE(watch.m_monitorPos,
             PlacedInside({window.pos() + QPoint(FitLength(306, FitFactor(&window)), 0),
                           watch.m_monitorSize},
                          FrameMargins(&window), screen, {})
                 .topLeft());
    QVERIFY(watch.m_maxWhite > 0);  // the trace
    QVERIFY(watch.m_maxRed > 0);    // at least one bit marker
    QVERIFY(watch.m_compared);
    QVERIFY(watch.m_showsPicture);

    // The run is over: both windows stay up with their last values until the
    // user closes them; the file was decoded.
    QtHost& host = Host(window);
    QVERIFY(host.CurrentStatusWindow() && host.CurrentStatusWindow()->isVisible());
    QVERIFY(host.CurrentMonitorWindow() && host.CurrentMonitorWindow()->isVisible());
    QCOMPARE(host.CurrentStatusWindow()->RecordCountField()->text(), QString::number(kRecords));
    QCOMPARE(host.CurrentStatusWindow()->RecordNumberField()->text(), QString::number(kRecords));
    QCOMPARE(ListTexts(window.FiadListBox()), QStringList{QStringLiteral("TAPE1")});
    QVERIFY(window.LogBox()->toPlainText().endsWith(QStringLiteral("End of Wav File\n\n")));
  }

  void boxesChangedDuringARunActAtTheNextPoll() {
    MainWindow& window = m_fixture->Window();
    QTest::mouseClick(window.StatusBox(), Qt::LeftButton);
    int changedAt = 0;
    int statusAfterChange = 0;
    int monitorAfterChange = 0;
    int monitorBeforeChange = 0;
    Run([&](QtHost& host) {
      ++m_polls;
      if (changedAt == 0) {
        if (host.CurrentMonitorWindow()) ++monitorBeforeChange;
        if (m_polls == 20) {
          QTest::mouseClick(window.StatusBox(), Qt::LeftButton);   // cleared
          QTest::mouseClick(window.MonitorBox(), Qt::LeftButton);  // ticked
          changedAt = m_polls;
        }
        return;
      }
      // This runs before the poll reads the boxes: from the second poll on
      // after the clicks, the windows have followed them.
      if (m_polls > changedAt + 1) {
        statusAfterChange += host.CurrentStatusWindow() != nullptr;
        monitorAfterChange += host.CurrentMonitorWindow() == nullptr;
      }
    });
    QVERIFY(changedAt > 0);
    QVERIFY(m_polls > changedAt + 2);
    QCOMPARE(monitorBeforeChange, 0);
    QCOMPARE(statusAfterChange, 0);
    QCOMPARE(monitorAfterChange, 0);
  }

 private:
  static QtHost& Host(MainWindow& window) { return dynamic_cast<QtHost&>(window.GetHost()); }

  // Starts the run with a click on Start; `atPoll` runs at every poll, while
  // the run lets the window events through.
  void Run(const std::function<void(QtHost&)>& atPoll) {
    MainWindow& window = m_fixture->Window();
    QtHost& host = Host(window);
    m_polls = 0;
    QTimer timer;
    timer.setInterval(0);
    connect(&timer, &QTimer::timeout, [&] { atPoll(host); });
    timer.start();
    QTest::mouseClick(window.StartButton(), Qt::LeftButton);  // returns when the run has ended
    timer.stop();
  }

  void Observe(QtHost& host, Watch& watch) {
    ++watch.m_polls;
    const Session& session = m_fixture->GetSession();
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    static const QRegularExpression hex(QStringLiteral("^(0|[1-9A-F][0-9A-F]?)$"));
    if (StatusWindow* status = host.CurrentStatusWindow()) {
      ++watch.m_statusPolls;
      watch.m_statusTitle = status->windowTitle();
      watch.m_statusPos = status->pos();
      watch.m_statusSize = status->size();
      watch.m_statusFactor = FitFactor(status);
      watch.m_fileSize = status->FileSizeField()->text();
      const QString index = status->ByteIndexField()->text();
      const QString value = status->ByteValueField()->text();
      if (watch.m_firstByteIndex == QStringLiteral("unseen")) watch.m_firstByteIndex = index;
      if (!index.isEmpty()) {
        if (!digits.match(index).hasMatch() || !hex.match(value).hasMatch()) {
          ++watch.m_badFieldTexts;
        } else if (index.toInt() < session.m_tape.m_block.m_byteStreamIndex) {
          const int stored = session.m_tape.m_byteStream[index.toInt()];
          (stored == value.toInt(nullptr, 16) ? watch.m_byteMatches : watch.m_byteMismatches)++;
        }
      }
      const QString record = status->RecordNumberField()->text();
      const QString count = status->RecordCountField()->text();
      if (!count.isEmpty()) {
        if (!digits.match(record).hasMatch() || !digits.match(count).hasMatch()) {
          ++watch.m_badFieldTexts;
        }
        watch.m_recordCount = count;
        watch.m_highestRecord = std::max(watch.m_highestRecord, record.toInt());
      }
      const QString wavPos = status->WavPosField()->text();
      if (!wavPos.isEmpty()) {
        if (!digits.match(wavPos).hasMatch()) ++watch.m_badFieldTexts;
        watch.m_lastWavPos = wavPos.toLongLong();
      }
    }
    if (MonitorWindow* monitor = host.CurrentMonitorWindow()) {
      ++watch.m_monitorPolls;
      watch.m_monitorTitle = monitor->windowTitle();
      const QSize picture(MonitorImage::kWidth, MonitorImage::kHeight);
      if (watch.m_monitorPolls == 1) {
        watch.m_monitorPos = monitor->pos();
        watch.m_monitorSize = monitor->size();
        // At a whole multiple of the picture's size each of its pixels is a
        // square of its colour.
        const int times = std::max((monitor->width() + picture.width() - 1) / picture.width(),
                                   (monitor->height() + picture.height() - 1) / picture.height());
        monitor->resize(picture * times);
      }
      monitor->repaint();
      const QImage shown = monitor->grab().toImage().convertToFormat(QImage::Format_RGB32);
      const int red = CountPixels(shown, qRgb(255, 0, 0));
      watch.m_maxRed = std::max(watch.m_maxRed, red);
      watch.m_maxWhite = std::max(watch.m_maxWhite, CountPixels(shown, qRgb(255, 255, 255)));
      if (red > 0 && !watch.m_compared) {
        // The window shows the core's picture over all of it.
        watch.m_compared = true;
        const QImage& whole = shown;
        const int times = whole.width() / picture.width();
        bool same = times >= 1 && whole.size() == picture * times;
        for (int y = 0; same && y < whole.height(); ++y) {
          for (int x = 0; same && x < whole.width(); ++x) {
            const Rgb c = session.m_monitor.At(x / times, y / times);
            same = whole.pixel(x, y) == qRgb(c.m_r, c.m_g, c.m_b);
          }
        }
        watch.m_showsPicture = same;
      }
    }
  }

  std::unique_ptr<MainWindowFixture> m_fixture;
  QTemporaryDir m_dir;
  QString m_path;
  int m_polls = 0;
};

}  // namespace

QTEST_MAIN(RunWindowsTest)
#include "RunWindowsTest.moc"
