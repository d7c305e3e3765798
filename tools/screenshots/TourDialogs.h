#pragma once
// The tour's answers to the program's questions: Open takes the recording the
// tour names next, every other question is answered at once without a window
// (so nothing waits on a modal dialog), and each message box is printed, since
// one the tour did not expect may explain an odd picture.

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "Dialogs.h"

namespace tavlin::shots {

class TourDialogs : public Dialogs {
 public:
  // What the next Open answers; taken by it.
  void OpenNext(std::string path) { m_nextOpen = std::move(path); }

  std::string OpenFile(const std::string&, const std::string&, const std::string&, int) override {
    Asked();
    return std::exchange(m_nextOpen, std::string());
  }
  std::string SaveFile(const std::string&, const std::string&, const std::string&, int) override {
    Asked();
    return {};
  }
  std::string SaveFileAskingReplace(const std::string&, const std::string&, const std::string&,
                                    int) override {
    Asked();
    return {};
  }
  std::string Folder(const std::string&, const std::string&) override {
    Asked();
    return {};
  }
  void Message(const std::string& title, const std::string& text) override {
    Asked();
    std::printf("  (message box \"%s\": %s)\n", title.c_str(), OneLine(text).c_str());
    m_lastMessage = {title, text};
  }
  // The title and text of the last message box.
  const std::pair<std::string, std::string>& LastMessage() const { return m_lastMessage; }
  bool YesNo(const std::string&, const std::string&) override {
    Asked();
    return false;
  }
  // The offered text, as the user who presses OK gives it.
  std::optional<std::string> InputText(const std::string&, const std::string&,
                                       const std::string& defaultText) override {
    Asked();
    return defaultText;
  }
  // Leaving is never held up: the tour's FIADs are thrown away.
  UnsavedChoice AskUnsaved(const std::string&, const std::string&) override {
    Asked();
    return UnsavedChoice::Discard;
  }
  ClashChoice AskClash(const std::string&, const std::string&) override {
    Asked();
    return ClashChoice::Cancel;
  }
  TapeChoice AskTape(const std::string&, const std::string&) override {
    Asked();
    return TapeChoice::Cancel;
  }
  FileTypeChoice AskFileType() override {
    Asked();
    return FileTypeChoice::Fiad;
  }
  std::optional<DiskSaveChoice> AskDiskSave(const DiskSaveQuestion&) override {
    Asked();
    return std::nullopt;
  }
  bool OpenDocument(const std::string&, std::function<void()>) override { return false; }

 private:
  static constexpr int kMostQuestions = 200;

  // A question asked again and again means the program is in a loop that
  // waits for a different answer: the tour ends rather than hang.
  void Asked() {
    if (++m_questions > kMostQuestions) {
      std::fprintf(stderr, "tavlin-screenshots: the program keeps asking questions\n");
      std::exit(2);
    }
  }
  static std::string OneLine(std::string text) {
    for (char& c : text) {
      if (c == '\r' || c == '\n') c = ' ';
    }
    return text;
  }

  std::string m_nextOpen;
  std::pair<std::string, std::string> m_lastMessage;
  int m_questions = 0;
};

}  // namespace tavlin::shots
