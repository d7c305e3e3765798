#pragma once
// Every modal question the desktop program asks goes through this one small
// interface: file and folder choosers, message boxes, the text input box, the
// File Type window and the shell's open-document service. The program uses the
// Qt implementation; the GUI tests script their answers, so no test ever waits
// on a modal dialog.

#include <QString>
#include <QStringList>

class QMimeData;
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DiskImageDialog.h"

class QFileDialog;
class QMessageBox;
class QWidget;

namespace tavlin {

// Cancel: Escape or the close box of the File Type window.
enum class FileTypeChoice { Fiad, Wav, Cancel };

// The answer to the question asked at Exit while decoded FIADs were never saved.
enum class UnsavedChoice { SaveAll, Discard, Cancel };

// The answer to a save into a folder that holds files of the names it would
// write: replace them all, keep them and write under new names, or nothing.
enum class ClashChoice { ReplaceAll, KeepBoth, Cancel };

// The answer to Save As of several FIADs as recordings: all of them on one
// tape (a compilation tape), one recording each, or nothing.
enum class TapeChoice { OneTape, EachRecording, Cancel };

class Dialogs {
 public:
  virtual ~Dialogs() = default;

  // Choosers. `filter` is a text of name and pattern pairs separated by "|"
  // ("WAV File | *.wav|All Files | *.*"); `firstShown` counts its pairs from 1.
  // The answer is the chosen path, or the empty text when cancelled.
  virtual std::string OpenFile(const std::string& title, const std::string& defaultName,
                               const std::string& filter, int firstShown) = 0;
  virtual std::string SaveFile(const std::string& title, const std::string& defaultName,
                               const std::string& filter, int firstShown) = 0;
  // Open's chooser, where several files may be chosen at once (a box of
  // tapes); none when cancelled. Unless a chooser says otherwise, one file as
  // OpenFile chooses it.
  virtual std::vector<std::string> OpenFiles(const std::string& title,
                                             const std::string& defaultName,
                                             const std::string& filter, int firstShown) {
    std::string path = OpenFile(title, defaultName, filter, firstShown);
    if (path.empty()) return {};
    return {std::move(path)};
  }
  // A save chooser that asks before it gives the path of a file that exists
  // (the answer is then the file the user agreed to replace); when the name
  // typed has no extension, the chosen filter's first one is added.
  virtual std::string SaveFileAskingReplace(const std::string& title,
                                            const std::string& defaultName,
                                            const std::string& filter, int firstShown) = 0;
  // The chosen folder, or the empty text when cancelled.
  virtual std::string Folder(const std::string& title, const std::string& start) = 0;

  // A message box with an OK button; one whose title speaks of an error or a
  // warning shows the warning icon.
  virtual void Message(const std::string& title, const std::string& text) = 0;
  // A message box with Yes and No buttons; true for Yes.
  virtual bool YesNo(const std::string& title, const std::string& text) = 0;
  // The text input box: the answer (which may be empty), or nothing when it
  // was cancelled or closed.
  virtual std::optional<std::string> InputText(const std::string& title, const std::string& prompt,
                                               const std::string& defaultText) = 0;
  // Save All, Discard or Cancel, asked once at Exit.
  virtual UnsavedChoice AskUnsaved(const std::string& title, const std::string& text) = 0;
  // Replace all, Keep both or Cancel, asked once before a save into a folder
  // that holds files of the names it would write.
  virtual ClashChoice AskClash(const std::string& title, const std::string& text) = 0;
  // One tape, One recording each or Cancel, asked once when several FIADs
  // are saved as recordings.
  virtual TapeChoice AskTape(const std::string& title, const std::string& text) = 0;

  // The "Tavlin - File Type?" window: "OK" gives the choice, Escape and the
  // close box Cancel.
  virtual FileTypeChoice AskFileType() = 0;

  // File > Save to Disk Image's question (DiskImageDialog); nothing when cancelled.
  virtual std::optional<DiskSaveChoice> AskDiskSave(const DiskSaveQuestion& question) = 0;

  // Hands a document to the desktop's browser or viewer; false when no
  // launcher took it. A launcher that takes it and then finds no program to
  // show it (it exits with an error) calls `notOpened` later, from the event
  // loop.
  virtual bool OpenDocument(const std::string& path, std::function<void()> notOpened) = 0;
};

// The Qt dialogs, centred over `parent`.
class QtDialogs : public Dialogs {
 public:
  explicit QtDialogs(QWidget* parent = nullptr) : m_parent(parent) {}
  void SetParent(QWidget* parent) { m_parent = parent; }

  std::string OpenFile(const std::string& title, const std::string& defaultName,
                       const std::string& filter, int firstShown) override;
  std::string SaveFile(const std::string& title, const std::string& defaultName,
                       const std::string& filter, int firstShown) override;
  std::vector<std::string> OpenFiles(const std::string& title, const std::string& defaultName,
                                     const std::string& filter, int firstShown) override;
  std::string SaveFileAskingReplace(const std::string& title, const std::string& defaultName,
                                    const std::string& filter, int firstShown) override;
  std::string Folder(const std::string& title, const std::string& start) override;
  void Message(const std::string& title, const std::string& text) override;
  bool YesNo(const std::string& title, const std::string& text) override;
  std::optional<std::string> InputText(const std::string& title, const std::string& prompt,
                                       const std::string& defaultText) override;
  UnsavedChoice AskUnsaved(const std::string& title, const std::string& text) override;
  ClashChoice AskClash(const std::string& title, const std::string& text) override;
  TapeChoice AskTape(const std::string& title, const std::string& text) override;
  FileTypeChoice AskFileType() override;
  std::optional<DiskSaveChoice> AskDiskSave(const DiskSaveQuestion& question) override;
  bool OpenDocument(const std::string& path, std::function<void()> notOpened) override;

 private:
  QWidget* m_parent;
};

// The box AskClash shows (its buttons Keep Both, Replace All and Cancel).
std::unique_ptr<QMessageBox> ClashBox(QWidget* parent, const std::string& title,
                                      const std::string& text);

// The box AskTape shows (its buttons One Tape, One Recording Each and Cancel).
std::unique_ptr<QMessageBox> TapeBox(QWidget* parent, const std::string& title,
                                     const std::string& text);

// The chooser SaveFileAskingReplace shows, not yet opened: `filter` and
// `firstShown` as SaveFile takes them.
std::unique_ptr<QFileDialog> ReplacingSaveChooser(QWidget* parent, const std::string& title,
                                                  const std::string& defaultName,
                                                  const std::string& filter, int firstShown);

// "All Files | *.*|WAV File | *.wav" as Qt's filters, in the same order:
// {"All Files (*)", "WAV File (*.wav)"}. "*.*" becomes "*" so that files without
// an extension (FIADs usually have none) are listed under "All Files".
QStringList QtFilters(const std::string& filter);

// A chooser's filter text of the format registry's groups named in `groups`
// (every group when empty), in the registry's order, then "All files":
// "Recordings | *.wav *.flac ...|FIADs | *.fiad *.tfi *.tifiles|All files | *.*".
std::string FormatFilter(const std::vector<std::string_view>& groups = {});
// The place of "All files" in it, counted from 1 (FIADs mostly have no
// extension, so the choosers show it first).
int AllFilesFilter(const std::string& filter);

// Texts of the core (bytes, lines ended by CR LF) for a Qt widget: UTF-8 when
// the bytes are valid UTF-8, otherwise one character per byte; CRs dropped.
QString ToDisplay(const std::string& text);
// A path chosen in Qt as the core takes it (the file system's encoding).
std::string FromQtPath(const QString& path);
QString ToQtPath(const std::string& path);

// The local files (not folders) a drop brings, in its order.
QStringList LocalFiles(const QMimeData* data);

}  // namespace tavlin
