#pragma once
// The narrow interface through which the core talks to the user. The GUI
// implements it with Qt windows; the command-line tool and the tests implement
// it without a display. Every method has a quiet default, so a host overrides
// only what it shows.

#include <cstdint>
#include <optional>
#include <string>

#include "core/Image.h"

namespace tavlin {

class Host {
 public:
  virtual ~Host() = default;

  // --- Boxes and the log -------------------------------------------------
  // The log box shows the conversion log as it now stands.
  virtual void ShowLog(const std::string& log) { (void)log; }
  // A message box with an OK button.
  virtual void ShowMessage(const std::string& title, const std::string& text) {
    (void)title;
    (void)text;
  }
  // A Yes/No message box; true for Yes.
  virtual bool AskYesNo(const std::string& title, const std::string& text) {
    (void)title;
    (void)text;
    return false;
  }
  // The text input box: the answer, or nothing when it was cancelled. A host
  // that cannot ask (no display) answers nothing, so no question loops.
  virtual std::optional<std::string> AskText(const std::string& title, const std::string& prompt,
                                             const std::string& defaultText) {
    (void)title;
    (void)prompt;
    (void)defaultText;
    return std::nullopt;
  }

  // --- The FIAD list box --------------------------------------------------
  // The items of the list (Session::m_fiads.m_items) have changed.
  virtual void FiadListChanged() {}
  virtual void FocusFiadList() {}

  // --- A conversion run ---------------------------------------------------
  struct RunPoll {
    bool m_stop = false;           // the user pressed Stop
    bool m_statusTicked = false;   // the Status check box
    bool m_monitorTicked = false;  // the Monitor check box
  };
  // Called every 701 samples: process the pending window events, then report
  // the Stop toggle and the two check boxes. A run also calls it once before
  // its first sample, for the Status box only; Stop is acted on at the polls
  // that follow, so report the toggle's state rather than a single click.
  virtual RunPoll PollRun() { return {}; }
  virtual void SetProgress(int percent) { (void)percent; }

  virtual void OpenStatusWindow() {}
  virtual void CloseStatusWindow() {}
  virtual void ShowStatusFileSize(const std::string& text) { (void)text; }
  virtual void ShowStatusWavPos(int64_t offset) { (void)offset; }
  virtual void ShowStatusByte(int32_t index, int value) {
    (void)index;
    (void)value;
  }
  virtual void ShowStatusRecord(int number, int count) {
    (void)number;
    (void)count;
  }

  // The Monitor's picture lives in the Session; the host shows it.
  virtual void OpenMonitorWindow() {}
  virtual void CloseMonitorWindow() {}
  virtual void RepaintMonitor(const ImageView& image) { (void)image; }

  // A small window with a progress bar ("Auto Volume", "Saving Wav").
  virtual void OpenProgressWindow(const std::string& title, int maximum) {
    (void)title;
    (void)maximum;
  }
  virtual void SetProgressWindow(int value) { (void)value; }
  virtual void CloseProgressWindow() {}
  // The same window with a Cancel button, for work the user may stop (the
  // conversion of a recording); ProgressCancelled says whether it was pressed.
  virtual void OpenCancellableProgressWindow(const std::string& title, int maximum) {
    OpenProgressWindow(title, maximum);
  }
  virtual bool ProgressCancelled() { return false; }

  // --- The Debug workbench ------------------------------------------------
  // Runs the Debug window until it closes; true when it was left with
  // "Store FIAD". `conversionRunning` disables Export, Import and Debug Rec.
  virtual bool RunDebugWindow(bool conversionRunning) {
    (void)conversionRunning;
    return false;
  }
};

}  // namespace tavlin
