#pragma once
// Shared helpers of the GUI tests: a Dialogs whose answers the test scripts and
// whose questions it records (so no test waits on a modal dialog), a main
// window over a fresh session, finders for controls and small file helpers.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QByteArray>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Dialogs.h"
#include "MainWindow.h"
#include "Preferences.h"
#include "core/FiadTestFiles.h"
#include "core/Host.h"
#include "debug/RecordRepair.h"
#include "decode/TapeSignal.h"
#include "decode/WavReader.h"
#include "fiad/FiadFile.h"
#include "fiad/FiadHeader.h"
#include "fiad/FiadList.h"
#include "session/Session.h"
#include "tape/TapeLayout.h"

namespace tavlin::test {

enum class DialogKind {
  OpenFile,
  SaveFile,
  Folder,
  Message,
  YesNo,
  InputText,
  FileType,
  Unsaved,
  DiskSave,
  Clash,
  SaveFileAskingReplace,
  Tape
};

// One question the program asked.
struct DialogCall {
  DialogKind m_kind;
  std::string m_title;
  std::string m_text;     // message text or input prompt
  std::string m_default;  // default name or default text
  std::string m_filter;
  int m_firstShown = 0;
};

class ScriptedDialogs : public Dialogs {
 public:
  // Answers, taken in order. A question without a scripted answer is answered
  // as a cancel: the empty path, Cancel, No, "FIAD".
  std::deque<std::string> m_paths;  // OpenFile, SaveFile and Folder
  std::deque<std::string> m_texts;  // InputText
  std::deque<bool> m_yesNo;
  std::deque<FileTypeChoice> m_fileTypes;
  std::deque<UnsavedChoice> m_unsaved;
  std::deque<ClashChoice> m_clashes;                      // AskClash
  std::deque<TapeChoice> m_tapes;                         // AskTape
  std::deque<std::optional<DiskSaveChoice>> m_diskSaves;  // AskDiskSave
  std::vector<DiskSaveQuestion> m_diskQuestions;          // what AskDiskSave was asked
  bool m_launcherWorks = true;                            // OpenDocument's answer
  bool m_launcherFailsLater = false;  // it takes the document, then finds no program

  std::vector<DialogCall> m_calls;
  std::vector<std::string> m_documents;  // OpenDocument

  std::string OpenFile(const std::string& title, const std::string& defaultName,
                       const std::string& filter, int firstShown) override {
    Record({DialogKind::OpenFile, title, "", defaultName, filter, firstShown});
    return Take(m_paths, std::string());
  }
  std::string SaveFile(const std::string& title, const std::string& defaultName,
                       const std::string& filter, int firstShown) override {
    Record({DialogKind::SaveFile, title, "", defaultName, filter, firstShown});
    return Take(m_paths, std::string());
  }
  // The answer is a path the user agreed to replace, should it exist.
  std::string SaveFileAskingReplace(const std::string& title, const std::string& defaultName,
                                    const std::string& filter, int firstShown) override {
    Record({DialogKind::SaveFileAskingReplace, title, "", defaultName, filter, firstShown});
    return Take(m_paths, std::string());
  }
  std::string Folder(const std::string& title, const std::string& start) override {
    Record({DialogKind::Folder, title, "", start, "", 0});
    return Take(m_paths, std::string());
  }
  void Message(const std::string& title, const std::string& text) override {
    Record({DialogKind::Message, title, text, "", "", 0});
  }
  bool YesNo(const std::string& title, const std::string& text) override {
    Record({DialogKind::YesNo, title, text, "", "", 0});
    return Take(m_yesNo, false);
  }
  std::optional<std::string> InputText(const std::string& title, const std::string& prompt,
                                       const std::string& defaultText) override {
    Record({DialogKind::InputText, title, prompt, defaultText, "", 0});
    if (m_texts.empty()) return std::nullopt;
    return Take(m_texts, std::string());
  }
  UnsavedChoice AskUnsaved(const std::string& title, const std::string& text) override {
    Record({DialogKind::Unsaved, title, text, "", "", 0});
    return Take(m_unsaved, UnsavedChoice::Cancel);
  }
  ClashChoice AskClash(const std::string& title, const std::string& text) override {
    Record({DialogKind::Clash, title, text, "", "", 0});
    return Take(m_clashes, ClashChoice::Cancel);
  }
  TapeChoice AskTape(const std::string& title, const std::string& text) override {
    Record({DialogKind::Tape, title, text, "", "", 0});
    return Take(m_tapes, TapeChoice::Cancel);
  }
  std::optional<DiskSaveChoice> AskDiskSave(const DiskSaveQuestion& question) override {
    Record({DialogKind::DiskSave, "Tavlin - Save to Disk Image", question.m_imageName, "", "", 0});
    m_diskQuestions.push_back(question);
    return Take(m_diskSaves, std::optional<DiskSaveChoice>());
  }
  FileTypeChoice AskFileType() override {
    Record({DialogKind::FileType, "Tavlin - File Type?", "", "", "", 0});
    return Take(m_fileTypes, FileTypeChoice::Fiad);
  }
  bool OpenDocument(const std::string& path, std::function<void()> notOpened) override {
    m_documents.push_back(path);
    if (m_launcherFailsLater) QTimer::singleShot(0, notOpened);
    return m_launcherWorks;
  }

  std::vector<DialogCall> CallsOf(DialogKind kind) const {
    std::vector<DialogCall> found;
    for (const DialogCall& call : m_calls) {
      if (call.m_kind == kind) found.push_back(call);
    }
    return found;
  }
  // The titles and texts of the message boxes, "title|text" each.
  QStringList Messages() const {
    QStringList found;
    for (const DialogCall& call : CallsOf(DialogKind::Message)) {
      found << QString::fromStdString(call.m_title + "|" + call.m_text);
    }
    return found;
  }
  void Forget() { m_calls.clear(); }

 private:
  template <typename T>
  static T Take(std::deque<T>& answers, T otherwise) {
    if (answers.empty()) return otherwise;
    T answer = answers.front();
    answers.pop_front();
    return answer;
  }
  void Record(DialogCall call) {
    m_calls.push_back(std::move(call));
    // A question asked again and again means the script ran out inside a loop
    // of the program: end the test instead of hanging.
    if (m_calls.size() > 500) qFatal("the program keeps asking: the test's script ran out");
  }
};

// Remembered settings in a file of a temporary folder: every fixture starts
// from a fresh profile unless it is handed the file of an earlier one.
struct ProfileFile {
  QTemporaryDir m_folder;
  QString Path() const { return m_folder.filePath(QStringLiteral("tavlin.ini")); }
};

// A main window over a session with the start-up values.
struct MainWindowFixture {
  explicit MainWindowFixture(const QString& profile = {})
      : m_preferences(profile.isEmpty() ? m_ownProfile.Path() : profile) {}

  ProfileFile m_ownProfile;
  Preferences m_preferences;
  std::unique_ptr<Session> m_session = CreateSession();
  ScriptedDialogs m_dialogs;
  std::unique_ptr<MainWindow> m_window =
      std::make_unique<MainWindow>(*m_session, m_dialogs, m_preferences);

  MainWindow& Window() { return *m_window; }
  Session& GetSession() { return *m_session; }
  QtHost& Host() { return m_window->GetHost(); }
  void Show() {
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
  }
};

// Drags `data` onto the middle of `window` and drops it there, as a file
// manager does; whether the window took the drag and the drop.
struct DropAnswer {
  bool m_entered = false;
  bool m_dropped = false;
};
inline DropAnswer DropOn(QWidget& window, QMimeData& data) {
  const QPoint centre = window.rect().center();
  // Taken only when the window says so.
  QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  enter.ignore();
  QApplication::sendEvent(&window, &enter);
  QDropEvent drop(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  drop.ignore();
  if (enter.isAccepted()) QApplication::sendEvent(&window, &drop);
  return {enter.isAccepted(), enter.isAccepted() && drop.isAccepted()};
}

// The menu item `item` of menu `menu` in a menu bar, or null.
// A menu or button text as read on the screen: without the "&" that marks
// its Alt key.
inline QString Shown(QString text) {
  return text.remove(QLatin1Char('&'));
}

inline QAction* FindMenuItem(QMenuBar* bar, const QString& menu, const QString& item) {
  for (QAction* top : bar->actions()) {
    if (Shown(top->text()) != menu || !top->menu()) continue;
    for (QAction* action : top->menu()->actions()) {
      if (Shown(action->text()) == item) return action;
    }
  }
  return nullptr;
}

// The child of `parent` of type T whose tooltip is `tip`, or null.
template <typename T>
T* FindByToolTip(QWidget* parent, const QString& tip) {
  for (T* child : parent->findChildren<T*>()) {
    if (child->toolTip() == tip) return child;
  }
  return nullptr;
}

// The child of `parent` of type T whose text() reads `text` (its Alt-key
// mark aside), or null.
template <typename T>
T* FindByText(QWidget* parent, const QString& text) {
  for (T* child : parent->findChildren<T*>()) {
    if (Shown(child->text()) == text) return child;
  }
  return nullptr;
}

// The texts of the items of a list box, top first.
inline QStringList ListTexts(const QListWidget* list) {
  QStringList texts;
  for (int row = 0; row < list->count(); ++row) texts << list->item(row)->text();
  return texts;
}

// The names of the FIAD table's rows (its first column), top first.
inline QStringList ListTexts(const FiadTable* table) {
  QStringList texts;
  for (int row = 0; row < table->count(); ++row) texts << table->ItemText(row);
  return texts;
}

// Selects a row of the FIAD table the way the user does: a click on its
// name, with `modifiers` (Ctrl adds it to the selection, Shift a range).
inline void ClickListItem(FiadTable* table, int row, Qt::KeyboardModifiers modifiers = {}) {
  QVERIFY(row >= 0 && row < table->count());
  const QRect cell = table->visualRect(table->Model()->index(row, 0));
  QVERIFY(cell.isValid());
  QTest::mouseClick(table->viewport(), Qt::LeftButton, modifiers, cell.center());
}

// Selects a list-box item the way the user does: a click on it.
inline void ClickListItem(QListWidget* list, int row) {
  QListWidgetItem* item = list->item(row);
  QVERIFY(item);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
}

inline bool WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return file.write(bytes) == bytes.size();
}

inline QByteArray ReadBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// A canonical 44-byte WAV header (format chunk first) followed by `samples`.
inline QByteArray WavBytes(const QByteArray& samples, uint16_t channels = 1,
                           uint32_t rate = tavlin::kSampleRate, uint16_t bits = 8) {
  QByteArray out;
  auto put32 = [&out](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  auto put16 = [&out](uint16_t v) {
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>(v >> 8));
  };
  const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  out.append("RIFF");
  put32(static_cast<uint32_t>(36 + samples.size()));
  out.append("WAVEfmt ");
  put32(16);
  put16(1);
  put16(channels);
  put32(rate);
  put32(rate * align);
  put16(align);
  put16(bits);
  out.append("data");
  put32(static_cast<uint32_t>(samples.size()));
  out.append(samples);
  return out;
}

// A FIAD file with a plain header: `name` padded with spaces, a program file of
// `sectors` sectors with EOF offset `eof`, the data bytes counting up from `seed`.
inline QByteArray PlainFiadBytes(const QByteArray& name, int sectors, int eof, int seed = 1) {
  QByteArray bytes(kHeaderBytes + kSectorBytes * sectors, '\0');
  for (int i = 0; i < kFiadNameLength; ++i) {
    bytes[PlainHeader::kName + i] = i < name.size() ? name[i] : ' ';
  }
  bytes[PlainHeader::kFlags] = FileFlags::kProgram;
  bytes[PlainHeader::kSectors + 1] = static_cast<char>(sectors);
  bytes[PlainHeader::kEofOffset] = static_cast<char>(eof);
  for (int i = kHeaderBytes; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>((seed + i * 7) & 0xFF);
  }
  return bytes;
}

// A FIAD file with a TIFILES header of `sectors` sectors and EOF offset `eof`.
inline QByteArray TifilesBytes(int sectors, int eof, int seed = 3) {
  QByteArray bytes(kHeaderBytes + kSectorBytes * sectors, '\0');
  bytes[TifilesHeader::kMarker] = 7;
  bytes.replace(TifilesHeader::kText, qsizetype(TifilesHeader::kTextValue.size()),
                TifilesHeader::kTextValue.data(), qsizetype(TifilesHeader::kTextValue.size()));
  bytes[TifilesHeader::kSectors + 1] = static_cast<char>(sectors);
  bytes[TifilesHeader::kFlags] = FileFlags::kProgram;
  bytes[TifilesHeader::kEofOffset] = static_cast<char>(eof);
  for (int i = kHeaderBytes; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>((seed + i * 5) & 0xFF);
  }
  return bytes;
}

// Stores a FIAD file's bytes through the core, as Open does after its tests.
inline bool StoreFiad(Session& session, Host& host, const QByteArray& bytes,
                      const std::string& fileName) {
  const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(bytes.data()),
                                      static_cast<size_t>(bytes.size()));
  FiadRead read = ReadFiad(data, fileName);
  if (!read.m_fiad) return false;
  return AddFiadToList(session.m_fiads, session.m_log, host, std::move(*read.m_fiad)) > 0;
}

// The ways a dialog is left: its OK or Cancel button, Escape, the close box.
enum class DialogClose { Ok, Cancel, Escape, CloseBox };
inline constexpr DialogClose kEveryDialogClose[] = {DialogClose::Ok, DialogClose::Cancel,
                                                    DialogClose::Escape, DialogClose::CloseBox};

inline void CloseDialog(QDialog& dialog, DialogClose close, QAbstractButton* ok,
                        QAbstractButton* cancel) {
  switch (close) {
    case DialogClose::Ok:
      QTest::mouseClick(ok, Qt::LeftButton);
      break;
    case DialogClose::Cancel:
      QTest::mouseClick(cancel, Qt::LeftButton);
      break;
    case DialogClose::Escape:
      QTest::keyClick(&dialog, Qt::Key_Escape);
      break;
    case DialogClose::CloseBox:
      dialog.close();
      break;
  }
}

// The bit recognition window's start on `record` of the recording at
// `wavPath` (three records captured, the record's copy A where the tape puts
// it): false when the recording cannot be read.
inline bool StartBitRecognition(Session& session, Host& host, WavReader& wav,
                                const std::string& wavPath, int record) {
  session.m_run.m_wavPath = wavPath;
  session.m_capture.m_capturedCount = 3;
  session.m_capture.m_copyAFilePos[record] =
      kWavHeaderBytes + TapeDataCell(record, TapeCopy::A, 1) * kCellSamples;
  wav.Close();
  return OpenBitRecognition(RepairBenchOf(session), host, wav, session.m_run.Recording(), record);
}

}  // namespace tavlin::test
