// The window keeps answering during a long Start and a long Recover (the
// 31-minute recording of the benchmarks, ten files of 213 records): a timer
// ticking every 10 ms is never held up for more than 100 ms from the press to
// the work's end, a repaint asked for at a tick is done within 100 ms, the
// close request is taken (and ignored), and Stop or Cancel ends the work
// within 100 ms (four times that in a sanitizer's build). A bound on how the work shares the event
// loop, not a speed measurement: the work goes in steps or on a thread of its own however fast the
// machine is. The gaps are counted in the window thread's own CPU time, which only the work in
// that thread makes grow: a machine busy with other programs delays the ticks without making the
// window any less responsive. A coarse bound on the wall-clock gaps still catches a window
// thread that waits (on a lock, say) instead of working.
#include <time.h>

#include <QElapsedTimer>
#include <QEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

#include "../../bench/BenchRecording.h"
#include "GuiTestSupport.h"
#include "ProgressWindow.h"
#include "QtHost.h"
#include "TapeMapWindow.h"
#include "audio/PcmWav.h"

using namespace tavlin;
using namespace tavlin::test;

namespace {

constexpr int kTickMs = 10;
// Under a sanitizer all of Tavlin's own code runs several times slower, the
// code between two steps and after the press included: the bound grows with it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr qint64 kBoundMs = 400;
#else
constexpr qint64 kBoundMs = 100;
#endif
// Wall-clock time may run ahead of the thread's CPU time on a loaded machine;
// a wait of this length is a hang whatever else runs.
constexpr qint64 kWallBoundMs = 10 * kBoundMs;

// The CPU time the calling thread has used, in milliseconds.
qint64 ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<qint64>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Watches the event loop from a press that starts long work to the press's
// return (the work's end): every tick notes its gap to the one before; one
// tick asks the main window for a repaint and notes when it comes, one tries
// to close the window, and a later one may press Stop or Cancel.
class Watch : public QObject {
 public:
  explicit Watch(MainWindow& window) : m_window(window) {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
    qApp->installEventFilter(this);
  }
  ~Watch() override { qApp->removeEventFilter(this); }

  // `stop` is pressed at the first tick after `stopAfterMs`, after the close
  // and once `ready` (when given) says so; never with a negative time.
  void Run(const std::function<void()>& press, qint64 stopAfterMs = -1,
           const std::function<void()>& stop = {}, const std::function<bool()>& ready = {}) {
    m_stopAfterMs = stopAfterMs;
    m_stop = stop;
    m_ready = ready;
    m_clock.start();
    m_lastTick = 0;
    m_lastTickCpu = ThreadCpuMs();
    m_timer.start();
    press();  // returns when the work has ended
    m_endedAt = m_clock.elapsed();
    m_endedAtCpu = ThreadCpuMs();
    m_timer.stop();
    NoteGap(m_endedAt);
  }

  qint64 m_longestGap = 0;     // wall clock
  qint64 m_longestCpuGap = 0;  // the window thread's CPU time
  int m_ticks = 0;
  qint64 m_repaintAskedAt = -1;
  qint64 m_repaintDoneAt = -1;
  qint64 m_repaintAskedAtCpu = -1;
  qint64 m_repaintDoneAtCpu = -1;
  bool m_closeTried = false;
  bool m_visibleAfterClose = false;
  qint64 m_stoppedAt = -1;
  qint64 m_endedAt = -1;
  qint64 m_stoppedAtCpu = -1;
  qint64 m_endedAtCpu = -1;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &m_window && event->type() == QEvent::UpdateRequest && m_repaintAskedAt >= 0 &&
        m_repaintDoneAt < 0) {
      m_repaintDoneAt = m_clock.elapsed();
      m_repaintDoneAtCpu = ThreadCpuMs();
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  void NoteGap(qint64 now) {
    const qint64 cpu = ThreadCpuMs();
    m_longestGap = std::max(m_longestGap, now - m_lastTick);
    m_longestCpuGap = std::max(m_longestCpuGap, cpu - m_lastTickCpu);
    m_lastTick = now;
    m_lastTickCpu = cpu;
  }
  void Tick() {
    const qint64 now = m_clock.elapsed();
    NoteGap(now);
    ++m_ticks;
    if (m_ticks == 3) {
      m_repaintAskedAt = now;
      m_repaintAskedAtCpu = ThreadCpuMs();
      m_window.update();
    }
    if (m_ticks == 4) {
      m_closeTried = true;
      m_window.close();  // taken and ignored
      m_visibleAfterClose = m_window.isVisible();
    }
    // After the repaint and the close: the press ends the work.
    if (m_stop && m_stoppedAt < 0 && m_ticks > 4 && m_stopAfterMs >= 0 && now >= m_stopAfterMs &&
        (!m_ready || m_ready())) {
      m_stoppedAt = m_clock.elapsed();
      m_stoppedAtCpu = ThreadCpuMs();
      m_stop();
    }
  }

  MainWindow& m_window;
  QTimer m_timer;
  QElapsedTimer m_clock;
  qint64 m_lastTick = 0;
  qint64 m_lastTickCpu = 0;
  qint64 m_stopAfterMs = -1;
  std::function<void()> m_stop;
  std::function<bool()> m_ready;
};

}  // namespace

class ResponsivenessTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup() { m_f.reset(); }
  void StartAnswersThroughoutAndStoresEveryFile();
  void StopEndsAStartAtOnce();
  void CancelEndsARecoverAtOnce();

 private:
  void ExpectAnswered(const Watch& watch);
  void ExpectEndedAtOnce(const Watch& watch);

  QTemporaryDir m_dir;
  QString m_recording;
  std::unique_ptr<MainWindowFixture> m_f;
};

void ResponsivenessTest::initTestCase() {
  QVERIFY(m_dir.isValid());
  const std::vector<uint8_t>& tape = bench::ProgramTape();
  QVERIFY(tape.size() > size_t{31} * 60 * kSampleRate);
  QByteArray bytes(reinterpret_cast<const char*>(tape.data()), static_cast<qsizetype>(tape.size()));
  // The header counts every copy's samples, so that Recover, which reads the
  // recording as its header says, reads them all.
  const auto header =
      Pcm8MonoWavHeader(kSampleRate, static_cast<uint32_t>(tape.size() - kWavHeaderBytes));
  bytes.replace(qsizetype{0}, static_cast<qsizetype>(header.size()),
                reinterpret_cast<const char*>(header.data()),
                static_cast<qsizetype>(header.size()));
  m_recording = m_dir.filePath(QStringLiteral("long.wav"));
  QVERIFY(WriteBytes(m_recording, bytes));
}

void ResponsivenessTest::init() {
  m_f = std::make_unique<MainWindowFixture>();
  m_f->Show();
  m_f->GetSession().m_run.m_wavPath = m_recording.toStdString();
  m_f->Window().ApplyEnablingRules();
}

void ResponsivenessTest::ExpectAnswered(const Watch& watch) {
  const QString times =
      QStringLiteral(
          "longest gap %1 ms of the window thread's CPU time (%2 ms wall clock) over %3 ticks, "
          "repaint after %4 ms (%5 ms wall clock)")
          .arg(watch.m_longestCpuGap)
          .arg(watch.m_longestGap)
          .arg(watch.m_ticks)
          .arg(watch.m_repaintDoneAtCpu - watch.m_repaintAskedAtCpu)
          .arg(watch.m_repaintDoneAt - watch.m_repaintAskedAt);
  qInfo("%s", qPrintable(times));
  QVERIFY2(watch.m_ticks >= 4, qPrintable(times));
  QVERIFY2(watch.m_longestCpuGap <= kBoundMs, qPrintable(times));
  QVERIFY2(watch.m_longestGap <= kWallBoundMs, qPrintable(times));
  QVERIFY2(watch.m_repaintDoneAt >= 0, qPrintable(times));
  QVERIFY2(watch.m_repaintDoneAtCpu - watch.m_repaintAskedAtCpu <= kBoundMs, qPrintable(times));
  QVERIFY2(watch.m_repaintDoneAt - watch.m_repaintAskedAt <= kWallBoundMs, qPrintable(times));
  QVERIFY(watch.m_closeTried);
  QVERIFY(watch.m_visibleAfterClose);
}

void ResponsivenessTest::ExpectEndedAtOnce(const Watch& watch) {
  QVERIFY(watch.m_stoppedAt >= 0);
  const QString after =
      QStringLiteral(
          "ended %1 ms of the window thread's CPU time (%2 ms wall clock) after the press")
          .arg(watch.m_endedAtCpu - watch.m_stoppedAtCpu)
          .arg(watch.m_endedAt - watch.m_stoppedAt);
  qInfo("%s", qPrintable(after));
  QVERIFY2(watch.m_endedAtCpu - watch.m_stoppedAtCpu <= kBoundMs, qPrintable(after));
  QVERIFY2(watch.m_endedAt - watch.m_stoppedAt <= kWallBoundMs, qPrintable(after));
}

void ResponsivenessTest::StartAnswersThroughoutAndStoresEveryFile() {
  MainWindow& w = m_f->Window();
  Watch watch(w);
  watch.Run([&] { QTest::mouseClick(w.StartButton(), Qt::LeftButton); });
  ExpectAnswered(watch);
  QCOMPARE(m_f->GetSession().m_run.m_filesFinished, bench::kTapeCopies);
  QCOMPARE(w.FiadListBox()->count(), bench::kTapeCopies);
  QVERIFY(w.LogBox()->toPlainText().endsWith(QStringLiteral("End of Wav File\n\n")));
}

void ResponsivenessTest::StopEndsAStartAtOnce() {
  MainWindow& w = m_f->Window();
  Watch watch(w);
  watch.Run([&] { QTest::mouseClick(w.StartButton(), Qt::LeftButton); }, 60,
            [&] { QTest::mouseClick(w.StartButton(), Qt::LeftButton); });  // "Stop"
  ExpectAnswered(watch);
  ExpectEndedAtOnce(watch);
  const std::string& log = m_f->GetSession().m_log.Text();
  QVERIFY(log.ends_with("\r\nUser Break..\r\n\r\n\r\n\r\nEnd of Wav File\r\n\r\n"));
  QVERIFY(m_f->GetSession().m_run.m_filesFinished < bench::kTapeCopies);
  QCOMPARE(Shown(w.StartButton()->text()), QStringLiteral("Start"));
}

void ResponsivenessTest::CancelEndsARecoverAtOnce() {
  MainWindow& w = m_f->Window();
  QVERIFY(w.RecoverAction()->isEnabled());
  Watch watch(w);
  // Cancel once the bar has moved: the window follows the work on its thread.
  const auto bar = [this] {
    ProgressWindow* progress = m_f->Host().CurrentProgressWindow();
    return progress != nullptr ? progress->Bar()->value() : -1;
  };
  int shownPercent = -1;
  watch.Run([&] { w.RecoverAction()->trigger(); }, 300,
            [&] {
              shownPercent = bar();
              QTest::mouseClick(m_f->Host().CurrentProgressWindow()->CancelButton(),
                                Qt::LeftButton);
            },
            [&] { return bar() > 0; });
  ExpectAnswered(watch);
  ExpectEndedAtOnce(watch);
  QVERIFY2(shownPercent > 0 && shownPercent < 100, qPrintable(QString::number(shownPercent)));
  const std::string& log = m_f->GetSession().m_log.Text();
  QVERIFY2(log.find("Cancelled at ") != std::string::npos, log.c_str());
  QVERIFY(m_f->Host().CurrentProgressWindow() == nullptr);
  QVERIFY(w.TapeMap() != nullptr);
}

QTEST_MAIN(ResponsivenessTest)
#include "ResponsivenessTest.moc"
