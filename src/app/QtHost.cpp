// The core's Host over the main window and the Qt dialogs.
#include "QtHost.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <exception>
#include <thread>

#include "DebugWindow.h"
#include "Dialogs.h"
#include "MainWindow.h"
#include "MonitorWindow.h"
#include "ProgressWindow.h"
#include "StatusWindow.h"
#include "WindowPlacement.h"
#include "decode/WavReader.h"
#include "session/Session.h"

namespace tavlin {

namespace {

constexpr int kWorkTickMs = 30;  // how often a progress window follows its work

}  // namespace

bool EventCounter::eventFilter(QObject* watched, QEvent* event) {
  ++m_count;
  return QObject::eventFilter(watched, event);
}

QtHost::QtHost(Session& session, MainWindow& window, Dialogs& dialogs)
    : m_session(session), m_window(window), m_dialogs(dialogs) {
  QCoreApplication::instance()->installEventFilter(&m_events);
}

QtHost::~QtHost() {
  QCoreApplication::instance()->removeEventFilter(&m_events);
}

void QtHost::RunStarting() {
  m_sinceFrame.invalidate();
  m_runClock.start();
  // During the run the bar says how far it is and how long it may take.
  m_window.ProgressBar()->setFormat(QStringLiteral("%p %"));
  m_window.ProgressBar()->setTextVisible(true);
  m_progress = -1;
  m_windowBusy = true;
}

void QtHost::RunEnded() {
  ShowFrame();
  m_window.ProgressBar()->setTextVisible(false);
}

RunResult QtHost::RunConversionInSteps() {
  WavReader wav;
  if (!OpenRunRecording(m_session, *this, wav)) return RunResult{RunEnd::FileError, 0, 0};
  ConversionRun run(m_session, *this, wav);
  run.Begin();

  QEventLoop loop;
  QTimer steps;
  steps.setInterval(0);
  QObject::connect(&steps, &QTimer::timeout, &loop, [&] {
    // Events besides this step's own timer came since the last step: the
    // next one pauses at its first poll, so they are all taken at once.
    m_windowBusy = m_events.Count() - m_eventsAfterStep > 1;
    switch (run.Continue()) {
      case RunStep::Paused:
        break;
      case RunStep::DebugFileEnded:
        steps.stop();
        run.DebugWindowClosed(RunDebugWindow(true));
        steps.start();
        break;
      case RunStep::Ended:
        steps.stop();
        loop.quit();
        break;
    }
    m_eventsAfterStep = m_events.Count();
  });
  m_eventsAfterStep = m_events.Count();
  steps.start();
  loop.exec();
  m_runFinishing = true;
  const RunResult result = run.Finish();
  m_runFinishing = false;
  return result;
}

void QtHost::ShowFrame() {
  if (m_statusWindow) m_statusWindow->Refresh();
  if (m_monitorWindow && m_monitorPicture.m_pixels != nullptr) {
    m_monitorWindow->ShowImage(m_monitorPicture);
  }
  if (m_progress >= 0) {
    // A progress bar repaints its window at once when its value changes; the
    // new value waits for the frame's one paint with the log box instead.
    QProgressBar* bar = m_window.ProgressBar();
    bar->setUpdatesEnabled(false);
    const QString left = m_runClock.isValid() ? ProgressWindow::TimeLeftText(m_progress / 100.0,
                                                                             m_runClock.elapsed())
                                              : QString();
    const QString format =
        left.isEmpty() ? QStringLiteral("%p %") : QStringLiteral("%p %  ") + left;
    if (bar->format() != format) bar->setFormat(format);
    bar->setValue(m_progress);
    bar->setUpdatesEnabled(true);
  }
  FlushLog();
}

void QtHost::ShowLog(const std::string& log) {
  // The log grows many times a second during a run: the box follows at the polls.
  if (m_window.IsRunning()) {
    m_logDirty = true;
    return;
  }
  m_logDirty = false;
  m_window.ShowLogText(log);
}

void QtHost::FlushLog() {
  if (!m_logDirty) return;
  m_logDirty = false;
  m_window.ShowLogText(m_session.m_log.Text());
}

void QtHost::ShowMessage(const std::string& title, const std::string& text) {
  FlushLog();
  m_dialogs.Message(title, text);
}

bool QtHost::AskYesNo(const std::string& title, const std::string& text) {
  FlushLog();
  return m_dialogs.YesNo(title, text);
}

std::optional<std::string> QtHost::AskText(const std::string& title, const std::string& prompt,
                                           const std::string& defaultText) {
  FlushLog();
  return m_dialogs.InputText(title, prompt, defaultText);
}

void QtHost::FiadListChanged() {
  m_window.RefreshFiadList();
}

void QtHost::FocusFiadList() {
  m_window.FiadListBox()->setFocus();
}

Host::RunPoll QtHost::PollRun() {
  // The run pauses, and so lets the windows act between its steps (repaint,
  // take the clicks on Stop and on the two check boxes), at a frame and
  // while events are waiting. Painting waits for the next frame; a return to
  // the event loop costs about as much as decoding a thousand samples, so a
  // quiet window is looked at once per frame (a click is then taken within a
  // frame, and read at the first poll of the next step).
  RunPoll poll;
  poll.m_pause = PauseWanted();
  // The toggle stays pressed until the run has ended; the run releases it.
  poll.m_stop = m_window.StartButton()->isChecked();
  poll.m_statusTicked = m_window.StatusBox()->isChecked();
  poll.m_monitorTicked = m_window.MonitorBox()->isChecked();
  return poll;
}

bool QtHost::PauseWanted() {
  const bool frame = !m_sinceFrame.isValid() || m_sinceFrame.elapsed() >= kFrameMs;
  if (frame) {
    m_sinceFrame.start();
    ShowFrame();
  }
  return frame || m_windowBusy;
}

void QtHost::SetProgress(int percent) {
  m_progress = percent;  // during a run, shown with the next frame
  if (!m_window.IsRunning()) m_window.ProgressBar()->setValue(percent);
}

// --- The Status and Monitor windows: each is made anew when it opens, so a
// reopened Status window shows empty tape fields until the next byte.
void QtHost::OpenStatusWindow() {
  if (m_statusWindow) m_statusWindow->hide();  // notes its place for the new one
  m_statusWindow = std::make_unique<StatusWindow>(&m_window);
  RememberPlacement(m_statusWindow.get(), &m_window.GetPreferences(), QStringLiteral("status"));
  // Closed by the user during a run, the box is cleared, as the window says.
  QObject::connect(m_statusWindow.get(), &StatusWindow::Closed, &m_window, [this] {
    if (m_window.IsRunning()) m_window.StatusBox()->setChecked(false);
  });
  m_statusWindow->show();
}

void QtHost::CloseStatusWindow() {
  if (!m_statusWindow) return;
  if (m_runFinishing) {
    m_statusWindow->Refresh();  // the last values stay
    return;
  }
  m_statusWindow->hide();
  m_statusWindow.reset();
}

void QtHost::ShowStatusFileSize(const std::string& text) {
  if (m_statusWindow) m_statusWindow->SetFileSize(QString::fromStdString(text));
}

void QtHost::ShowStatusWavPos(int64_t offset) {
  if (m_statusWindow) m_statusWindow->SetWavPos(offset);
}

void QtHost::ShowStatusByte(int32_t index, int value) {
  if (m_statusWindow) m_statusWindow->SetByte(index, value);
}

void QtHost::ShowStatusRecord(int number, int count) {
  if (m_statusWindow) m_statusWindow->SetRecord(number, count);
}

void QtHost::OpenMonitorWindow() {
  if (m_monitorWindow) m_monitorWindow->hide();
  m_monitorWindow = std::make_unique<MonitorWindow>(m_session.m_monitor.View(), &m_window);
  RememberPlacement(m_monitorWindow.get(), &m_window.GetPreferences(), QStringLiteral("monitor"));
  QObject::connect(m_monitorWindow.get(), &MonitorWindow::Closed, &m_window, [this] {
    if (m_window.IsRunning()) m_window.MonitorBox()->setChecked(false);
  });
  m_monitorWindow->show();
}

void QtHost::CloseMonitorWindow() {
  if (m_monitorWindow && m_runFinishing) {
    // The last trace stays; the session's picture is what it shows.
    if (m_monitorPicture.m_pixels != nullptr) m_monitorWindow->ShowImage(m_monitorPicture);
    m_monitorPicture = ImageView{};
    return;
  }
  if (m_monitorWindow) m_monitorWindow->hide();
  m_monitorWindow.reset();
  m_monitorPicture = ImageView{};
}

void QtHost::RepaintMonitor(const ImageView& image) {
  m_monitorPicture = image;  // shown with the next frame
}

// --- Progress windows ("Auto Volume", "Saving Wav") -----------------------
void QtHost::OpenProgressWindow(const std::string& title, int maximum) {
  m_progressWindow = std::make_unique<ProgressWindow>(QString::fromStdString(title), maximum,
                                                      &m_window, false, ToDisplay(m_workFile));
  m_progressWindow->show();
}

void QtHost::SetProgressWindow(int value) {
  if (m_progressWindow) m_progressWindow->SetValue(value);
}

// The work reports into two atomics; the window follows them at its ticks,
// and the work's end posts the loop's end. The window is modal: only its
// Cancel button takes a click meanwhile.
void QtHost::RunCancellableWork(const std::string& title,
                                const std::function<void(const WorkProgress&)>& work) {
  FlushLog();
  m_progressWindow = std::make_unique<ProgressWindow>(QString::fromStdString(title), 100, &m_window,
                                                      true, ToDisplay(m_workFile));
  m_progressWindow->show();
  ProgressWindow& window = *m_progressWindow;

  std::atomic<int> percent{0};
  std::atomic<bool> cancelled{false};
  std::exception_ptr failure;
  QEventLoop loop;
  QTimer ticks;
  ticks.setInterval(kWorkTickMs);
  QObject::connect(&ticks, &QTimer::timeout, &loop, [&] { window.SetValue(percent.load()); });
  QObject::connect(window.CancelButton(), &QPushButton::clicked, &loop, [&] { cancelled = true; });
  std::thread worker;
  const auto start = [&] {
    worker = std::thread([&] {
      try {
        work([&](double fraction) {
          percent = static_cast<int>(fraction * 100.0);
          return !cancelled.load();
        });
      } catch (...) {
        failure = std::current_exception();
      }
      QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
  };
  // The work starts once the loop runs, so what is already waiting (the
  // window's first showing, a click) comes first.
  QTimer::singleShot(0, &loop, start);
  ticks.start();
  loop.exec();
  // The loop ended before the work began (the program is quitting, which
  // ends every loop): the work starts cancelled. Either way it is waited for.
  if (!worker.joinable()) {
    cancelled = true;
    start();
  }
  worker.join();
  ticks.stop();
  CloseProgressWindow();
  if (failure) std::rethrow_exception(failure);
}

void QtHost::CloseProgressWindow() {
  if (!m_progressWindow) return;
  m_progressWindow->hide();
  m_progressWindow.reset();
}

// --- The Debug window ------------------------------------------------------
bool QtHost::RunDebugWindow(bool conversionRunning) {
  FlushLog();
  return ShowDebugWindow(m_session, *this, m_dialogs, conversionRunning, &m_window,
                         &m_window.GetPreferences());
}

}  // namespace tavlin
