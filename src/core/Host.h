#pragma once
// The narrow interface through which the core talks to the user. The GUI
// implements it with Qt windows; the command-line tool and the tests implement
// it without a display. Every method has a quiet default, so a host overrides
// only what it shows.

#include <cstdint>
#include <functional>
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
    // The run should return to its caller after this poll, so that the
    // window can paint and take its events (a run driven in steps).
    bool m_pause = false;
  };
  // Called every 701 samples: report the Stop toggle and the two check boxes
  // as they stand, and whether the run should pause. A run also calls it once
  // before its first sample, for the Status box only; Stop is acted on at the
  // polls that follow, so report the toggle's state rather than a single
  // click. It must not run the window's events itself: a host with a window
  // drives the run in steps (ConversionRun::Continue) and takes them between.
  virtual RunPoll PollRun() { return {}; }
  // Asked between the pieces of a part of the run that has no polls (the
  // volume measurement): true when the run should pause now, as at a poll.
  virtual bool PauseWanted() { return false; }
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
  // Long work the user may cancel (the conversion of a recording, Recover),
  // under a progress window titled `title` with a Cancel button. `work`
  // reports the fraction done (0 to 1, below 0 while unknown) through the
  // callback it is handed, and stops when it answers false. It must touch
  // nothing else the host shows or asks: a host with a window runs it on a
  // thread of its own and keeps the window answering meanwhile. Here it runs
  // at once, through the progress window above, and is never cancelled.
  using WorkProgress = std::function<bool(double fraction)>;
  virtual void RunCancellableWork(const std::string& title,
                                  const std::function<void(const WorkProgress&)>& work) {
    OpenProgressWindow(title, 100);
    work([this](double fraction) {
      SetProgressWindow(static_cast<int>(fraction * 100.0));
      return true;
    });
    CloseProgressWindow();
  }

  // --- The Debug workbench ------------------------------------------------
  // Runs the Debug window until it closes; true when it was left with
  // "Store FIAD". `conversionRunning` disables Export, Import and Debug Rec
  // (a run asks between its steps, at the end of a file read with Debug on).
  virtual bool RunDebugWindow(bool conversionRunning) {
    (void)conversionRunning;
    return false;
  }
};

}  // namespace tavlin
