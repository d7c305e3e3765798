// A run paints its windows at most once per screen frame: the main window
// and the Status window are repainted at the frames, whatever the run reports
// between them, and the values they show are the run's latest.
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "GuiTestSupport.h"
#include "QtHost.h"
#include "StatusWindow.h"
#include "synth/SaveWav.h"

using namespace tavlin;
using namespace tavlin::test;

namespace {

constexpr int kRecords = 40;  // half a minute of tape: about 2,000 polls

// Counts the paint passes (one UpdateRequest each) of the main window and of
// the Status window while the main window is running.
class PaintCounter : public QObject {
 public:
  PaintCounter(MainWindow& window, QtHost& host) : m_window(window), m_host(host) {}
  int m_mainPaints = 0;
  int m_statusPaints = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::UpdateRequest && m_window.IsRunning()) {
      if (watched == &m_window) ++m_mainPaints;
      if (watched == m_host.CurrentStatusWindow()) ++m_statusPaints;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  MainWindow& m_window;
  QtHost& m_host;
};

}  // namespace

class RunFramesTest : public QObject {
  Q_OBJECT

 private slots:
  void WindowsArePaintedAtMostOncePerFrame();
};

void RunFramesTest::WindowsArePaintedAtMostOncePerFrame() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const Fiad slot =
      ProgramFiad("FRAMES", test::RecordImage(kRecords, [](int i) { return i * 11 + 7; }));
  const QString path = dir.filePath(QStringLiteral("frames.wav"));
  QVERIFY(SaveWav(TuningSettings{}, slot, path.toStdString()).IsOk());

  MainWindowFixture f;
  f.Show();
  MainWindow& w = f.Window();
  f.GetSession().m_settings.m_skipTime = 0;
  f.GetSession().m_run.m_wavPath = path.toStdString();
  w.ApplyEnablingRules();
  QTest::mouseClick(w.StatusBox(), Qt::LeftButton);

  PaintCounter counter(w, dynamic_cast<QtHost&>(w.GetHost()));
  qApp->installEventFilter(&counter);
  QElapsedTimer clock;
  clock.start();
  QTest::mouseClick(w.StartButton(), Qt::LeftButton);  // returns when the run has ended
  const qint64 elapsed = clock.elapsed();
  qApp->removeEventFilter(&counter);

  QVERIFY(f.GetSession().m_log.Text().find("FIAD stored as: TAPE1") != std::string::npos);
  // Each window once at every frame; the main window also takes what the run
  // does besides its frames (the controls at its start, the Auto Volume
  // window closing over it, TAPE1 entering the list), the Status window its
  // first showing.
  const qint64 frames = elapsed / QtHost::kFrameMs + 1;
  const QString counts = QStringLiteral("%1 and %2 paints in %3 ms")
                             .arg(counter.m_mainPaints)
                             .arg(counter.m_statusPaints)
                             .arg(elapsed);
  QVERIFY2(counter.m_mainPaints >= 1 && counter.m_mainPaints <= frames + 4, qPrintable(counts));
  QVERIFY2(counter.m_statusPaints >= 1 && counter.m_statusPaints <= frames + 2, qPrintable(counts));
  // The run read to the end of the recording, and the bar says so.
  QCOMPARE(w.ProgressBar()->value(), 100);
}

QTEST_MAIN(RunFramesTest)
#include "RunFramesTest.moc"
