#pragma once
// A Host for tests: it records every box, question and progress window in
// order, and answers the questions from queues the test fills beforehand.
// A question with no answer left fails the test and throws, so a core loop
// that keeps asking ends the test instead of hanging it.

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Host.h"

namespace tavlin {

class ScriptedHost : public Host {
 public:
  // One thing the user saw. m_kind is "Message", "AskText", "AskYesNo",
  // "ProgressOpen" or "ProgressClose".
  struct Event {
    std::string m_kind;
    std::string m_title;
    std::string m_text;         // message text, or the question's prompt
    std::string m_defaultText;  // AskText only
    friend bool operator==(const Event&, const Event&) = default;
  };

  // --- The script --------------------------------------------------------
  std::deque<std::optional<std::string>> m_textAnswers;  // AskText answers (nothing: cancelled)
  std::deque<bool> m_yesNoAnswers;                       // AskYesNo answers, in order

  // --- What happened -----------------------------------------------------
  std::vector<Event> m_events;
  std::string m_shownLog;  // the log as last shown
  int m_logShows = 0;
  int m_listChanges = 0;
  int m_listFocus = 0;
  std::vector<int> m_progressValues;  // SetProgressWindow, in order
  int m_progressMaximum = -1;

  // Texts of the message boxes only, in order.
  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const Event& e : m_events) {
      if (e.m_kind == "Message") texts.push_back(e.m_text);
    }
    return texts;
  }

  void ShowLog(const std::string& log) override {
    m_shownLog = log;
    ++m_logShows;
  }
  void ShowMessage(const std::string& title, const std::string& text) override {
    m_events.push_back({"Message", title, text, {}});
  }
  bool AskYesNo(const std::string& title, const std::string& text) override {
    m_events.push_back({"AskYesNo", title, text, {}});
    if (m_yesNoAnswers.empty()) Exhausted("AskYesNo", title, text);
    const bool answer = m_yesNoAnswers.front();
    m_yesNoAnswers.pop_front();
    return answer;
  }
  std::optional<std::string> AskText(const std::string& title, const std::string& prompt,
                                     const std::string& defaultText) override {
    m_events.push_back({"AskText", title, prompt, defaultText});
    if (m_textAnswers.empty()) Exhausted("AskText", title, prompt);
    std::optional<std::string> answer = m_textAnswers.front();
    m_textAnswers.pop_front();
    return answer;
  }
  void FiadListChanged() override { ++m_listChanges; }
  void FocusFiadList() override { ++m_listFocus; }
  void OpenProgressWindow(const std::string& title, int maximum) override {
    m_events.push_back({"ProgressOpen", title, {}, {}});
    m_progressMaximum = maximum;
  }
  void SetProgressWindow(int value) override { m_progressValues.push_back(value); }
  void CloseProgressWindow() override { m_events.push_back({"ProgressClose", {}, {}, {}}); }

 private:
  [[noreturn]] static void Exhausted(const char* kind, const std::string& title,
                                     const std::string& text) {
    ADD_FAILURE() << "unscripted " << kind << " \"" << title << "\": " << text;
    throw std::runtime_error("ScriptedHost: no answer left");
  }
};

}  // namespace tavlin
