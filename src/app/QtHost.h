#pragma once
// The core's Host in the desktop program: the log box, the message boxes and
// the input box, the FIAD list box, the polls of a conversion run and the small
// progress windows.

#include <memory>
#include <string>

#include "core/Host.h"

namespace tavlin {

struct Session;
class Dialogs;
class MainWindow;
class MonitorWindow;
class ProgressWindow;
class StatusWindow;

class QtHost : public Host {
 public:
  QtHost(Session& session, MainWindow& window, Dialogs& dialogs);
  ~QtHost() override;

  // Outside a run the log box is updated at once; during a run it is marked
  // out of date and refreshed at the next poll and at the end (FlushLog).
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
  // The Status and Monitor windows while they are open, or null.
  StatusWindow* CurrentStatusWindow() const { return m_statusWindow.get(); }
  MonitorWindow* CurrentMonitorWindow() const { return m_monitorWindow.get(); }

  void OpenProgressWindow(const std::string& title, int maximum) override;
  void SetProgressWindow(int value) override;
  void CloseProgressWindow() override;
  void OpenCancellableProgressWindow(const std::string& title, int maximum) override;
  bool ProgressCancelled() override;
  // The open progress window, or null.
  ProgressWindow* CurrentProgressWindow() const { return m_progressWindow.get(); }

  bool RunDebugWindow(bool conversionRunning) override;

 private:
  Session& m_session;
  MainWindow& m_window;
  Dialogs& m_dialogs;
  bool m_logDirty = false;
  std::unique_ptr<ProgressWindow> m_progressWindow;
  std::unique_ptr<StatusWindow> m_statusWindow;
  std::unique_ptr<MonitorWindow> m_monitorWindow;
};

}  // namespace tavlin
