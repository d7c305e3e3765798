#pragma once
// The console's face for the core: the log goes to standard output as it grows
// (CR LF as the terminal's line end), boxes (a line for each of their lines)
// and the progress bar to standard error, the bar only when that is a
// terminal. It cannot ask the user anything: a question is answered as
// cancelled.

#include <string>

#include "Cli.h"
#include "core/Host.h"

namespace tavlin::cli {

class ConsoleHost : public Host {
 public:
  // Without `printLog` the log is not printed (a command that only stores a
  // FIAD on the way to its real output).
  explicit ConsoleHost(const Streams& io, bool printLog = true);

  void ShowLog(const std::string& log) override;
  void ShowMessage(const std::string& title, const std::string& text) override;
  void SetProgress(int percent) override;
  void OpenProgressWindow(const std::string& title, int maximum) override;
  void SetProgressWindow(int value) override;

  // Removes the bar, at the end of the work.
  void ClearBar();

 private:
  void DrawBar(const std::string& label, int percent);

  const Streams& m_io;
  const bool m_bar;  // standard error is a terminal
  const bool m_printLog;
  const bool m_liveLog;  // standard output is a terminal: flush every piece
  bool m_barShown = false;
  int m_lastPercent = -1;
  size_t m_printed = 0;
  std::string m_windowTitle;
  int m_windowMaximum = 100;
};

}  // namespace tavlin::cli
