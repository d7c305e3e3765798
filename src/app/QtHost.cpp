// The core's Host over the main window and the Qt dialogs.
#include "QtHost.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

#include "DebugWindow.h"
#include "Dialogs.h"
#include "MainWindow.h"
#include "MonitorWindow.h"
#include "ProgressWindow.h"
#include "StatusWindow.h"
#include "session/Session.h"

namespace tavlin {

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
  m_progress = -1;
  m_windowBusy = true;
}

void QtHost::RunEnded() {
  ShowFrame();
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
  // The only place where a run lets the windows act: repaint, take the clicks
  // on Stop and on the two check boxes. Painting waits for the next frame; a
  // look at the events costs about as much as decoding a thousand samples, so
  // a quiet window is looked at once per frame too (a click is then taken
  // within a frame, and read at the poll that takes it).
  const bool frame = !m_sinceFrame.isValid() || m_sinceFrame.elapsed() >= kFrameMs;
  if (frame) {
    m_sinceFrame.start();
    ShowFrame();
  }
  if (frame || m_windowBusy) {
    const int64_t before = m_events.Count();
    QCoreApplication::processEvents();
    m_windowBusy = m_events.Count() != before;
  }
  RunPoll poll;
  // The toggle stays pressed until the run has ended; the run releases it.
  poll.m_stop = m_window.StartButton()->isChecked();
  poll.m_statusTicked = m_window.StatusBox()->isChecked();
  poll.m_monitorTicked = m_window.MonitorBox()->isChecked();
  return poll;
}

void QtHost::SetProgress(int percent) {
  m_progress = percent;  // during a run, shown with the next frame
  if (!m_window.IsRunning()) m_window.ProgressBar()->setValue(percent);
}

// --- The Status and Monitor windows: each is made anew when it opens, so a
// reopened Status window shows empty tape fields until the next byte.
void QtHost::OpenStatusWindow() {
  m_statusWindow = std::make_unique<StatusWindow>(&m_window);
  m_statusWindow->show();
}

void QtHost::CloseStatusWindow() {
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
  m_monitorWindow = std::make_unique<MonitorWindow>(m_session.m_monitor.View(), &m_window);
  m_monitorWindow->show();
}

void QtHost::CloseMonitorWindow() {
  m_monitorWindow.reset();
  m_monitorPicture = ImageView{};
}

void QtHost::RepaintMonitor(const ImageView& image) {
  m_monitorPicture = image;  // shown with the next frame
}

// --- Progress windows ("Auto Volume", "Saving Wav") -----------------------
void QtHost::OpenProgressWindow(const std::string& title, int maximum) {
  m_progressWindow =
      std::make_unique<ProgressWindow>(QString::fromStdString(title), maximum, &m_window);
  m_progressWindow->show();
  // Let it appear; user input stays queued until the work is done.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void QtHost::SetProgressWindow(int value) {
  if (m_progressWindow) m_progressWindow->SetValue(value);
}

void QtHost::OpenCancellableProgressWindow(const std::string& title, int maximum) {
  m_progressWindow =
      std::make_unique<ProgressWindow>(QString::fromStdString(title), maximum, &m_window, true);
  m_progressWindow->show();
  QCoreApplication::processEvents();
}

bool QtHost::ProgressCancelled() {
  if (!m_progressWindow) return false;
  // The window is modal: only its Cancel button takes a click meanwhile.
  QCoreApplication::processEvents();
  return m_progressWindow->Cancelled();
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
