#pragma once
// The core's Host in the desktop program: the log box, the message boxes and
// the input box, the FIAD list box, the polls of a conversion run and the small
// progress windows.
//
// A conversion run goes in steps driven from a local event loop: the window
// takes its events between two steps, never inside one. A run polls about 63
// times for every second of tape, thousands of times a second of the clock:
// far more often than a screen shows frames. At every poll the host notes
// what the run reports (progress, Status fields, log, Monitor picture) and
// reports the Stop toggle and the two boxes as they stand; the widgets are
// given the noted values, and so painted, at most once per screen frame
// (kFrameMs) and at the run's end. A step ends at the poll that shows a
// frame, and at every poll while the window has events waiting.
//
// Long work without a window of its own (the conversion of a recording,
// Recover) runs on a thread of its own under a progress window whose Cancel
// button, and the window's painting, answer meanwhile.

#include <QElapsedTimer>
#include <QObject>
#include <memory>
#include <string>

#include "core/Host.h"
#include "session/Conversion.h"

namespace tavlin {

struct Session;
class Dialogs;
class MainWindow;
class MonitorWindow;
class ProgressWindow;
class StatusWindow;

// Counts the events the application delivers, to tell a busy window from a
// quiet one.
class EventCounter : public QObject {
 public:
  int64_t Count() const { return m_count; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int64_t m_count = 0;
};

class QtHost : public Host {
 public:
  static constexpr int kFrameMs = 16;  // a screen frame at 60 Hz, rounded down

  QtHost(Session& session, MainWindow& window, Dialogs& dialogs);
  ~QtHost() override;

  // Around a conversion run: the first poll shows a frame at once, and the
  // end shows everything as the run left it (log, progress).
  void RunStarting();
  void RunEnded();
  // The conversion of the loaded recording, in steps from a local event loop
  // (the Debug window at a Debug file's end between two of them); returns
  // when the run has ended.
  RunResult RunConversionInSteps();

  // Outside a run the log box is updated at once; during a run it is marked
  // out of date and refreshed at the next frame, before a dialog, and at the
  // end (FlushLog).
  void ShowLog(const std::string& log) override;
  void FlushLog();

  void ShowMessage(const std::string& title, const std::string& text) override;
  bool AskYesNo(const std::string& title, const std::string& text) override;
  // Cancel gives the empty answer, which the name questions ask again.
  std::optional<std::string> AskText(const std::string& title, const std::string& prompt,
                                     const std::string& defaultText) override;

  void FiadListChanged() override;
  void FocusFiadList() override;

  RunPoll PollRun() override;
  // A frame is due (it is shown now) or the window has events waiting.
  bool PauseWanted() override;
  void SetProgress(int percent) override;

  void OpenStatusWindow() override;
  void CloseStatusWindow() override;
  void ShowStatusFileSize(const std::string& text) override;
  void ShowStatusWavPos(int64_t offset) override;
  void ShowStatusByte(int32_t index, int value) override;
  void ShowStatusRecord(int number, int count) override;

  void OpenMonitorWindow() override;
  void CloseMonitorWindow() override;
  void RepaintMonitor(const ImageView& image) override;
  // The file the next progress windows name (empty: none).
  void SetWorkFile(const std::string& fileName) { m_workFile = fileName; }

  // The Status and Monitor windows while they are open, or null; after a run
  // the ones it had until the user closes them.
  StatusWindow* CurrentStatusWindow() const { return m_statusWindow.get(); }
  MonitorWindow* CurrentMonitorWindow() const { return m_monitorWindow.get(); }

  // The window shows itself when the event loop next runs; a caller that
  // wants it seen at once lets the loop run.
  void OpenProgressWindow(const std::string& title, int maximum) override;
  void SetProgressWindow(int value) override;
  void CloseProgressWindow() override;
  // A cancellable progress window over a local event loop while `work` runs
  // on a thread of its own; Cancel reaches the work at its next report.
  void RunCancellableWork(const std::string& title,
                          const std::function<void(const WorkProgress&)>& work) override;
  // The open progress window, or null.
  ProgressWindow* CurrentProgressWindow() const { return m_progressWindow.get(); }

  bool RunDebugWindow(bool conversionRunning) override;

 private:
  // The widgets take the noted values: the Status fields, the progress bar,
  // the log box and the Monitor picture.
  void ShowFrame();

  Session& m_session;
  MainWindow& m_window;
  Dialogs& m_dialogs;
  bool m_logDirty = false;
  int m_progress = -1;         // the run's progress as last reported; -1: none yet
  ImageView m_monitorPicture;  // the Monitor's picture as last reported
  QElapsedTimer m_sinceFrame;  // invalid until a run's first frame
  QElapsedTimer m_runClock;    // since the run started, for the time left
  EventCounter m_events;
  int64_t m_eventsAfterStep = 0;  // the count when the run's last step returned
  bool m_windowBusy = true;       // events came between the run's last two steps
  std::unique_ptr<ProgressWindow> m_progressWindow;
  std::unique_ptr<StatusWindow> m_statusWindow;
  std::unique_ptr<MonitorWindow> m_monitorWindow;
  // The run is at its end: the Status and Monitor windows it closes stay up
  // with their last values until the user closes them or the next run opens
  // new ones.
  bool m_runFinishing = false;
  // The file the long work reads or writes, shown in its progress window.
  std::string m_workFile;
};

}  // namespace tavlin
