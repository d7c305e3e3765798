#pragma once
// The main window: the menus, the WAV name field, the converter's controls and
// log, and the list of FIADs in memory with its four buttons. Every handler
// hands its work to the core and then re-applies the enabling rules; a press of
// the Start toggle starts a conversion run. The window opens at its drawn size
// (grown with the font) and grows from there: the list takes a quarter of the
// new height and the log the rest, both take the new width.

#include <QHash>
#include <QMainWindow>
#include <QSet>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FiadTable.h"
#include "Pictures.h"
#include "Preferences.h"
#include "SoundWindows.h"
#include "session/Conversion.h"
#include "session/SaveAll.h"

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QTextBrowser;
class QLineEdit;
class QMenu;
class QUndoStack;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace tavlin {

struct Fiad;
struct Session;
class Dialogs;
class Host;
class DesignLayout;
class Preferences;
class QtHost;
class TapeMapWindow;
class ArchiveMenu;
struct RecoveredTape;

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  static constexpr int kClientWidth = 345;
  static constexpr int kClientHeight = 340;

  // The remembered Tuning and Options values are taken into the session.
  MainWindow(Session& session, Dialogs& dialogs, Preferences& preferences,
             QWidget* parent = nullptr);
  ~MainWindow() override;

  Session& GetSession() { return m_session; }
  QtHost& GetHost();
  Preferences& GetPreferences() { return m_preferences; }

  // The controls, for the host, the other windows and the tests.
  QWidget* ClientArea() const { return m_client; }
  QLineEdit* WavNameField() const { return m_wavName; }
  QPushButton* StartButton() const { return m_start; }
  QCheckBox* DebugBox() const { return m_debugBox; }
  QCheckBox* StatusBox() const { return m_statusBox; }
  QCheckBox* MonitorBox() const { return m_monitorBox; }
  QPlainTextEdit* LogBox() const { return m_logBox; }
  QProgressBar* ProgressBar() const { return m_progress; }
  QPushButton* ClearButton() const { return m_clear; }
  // The FIAD table (a row per FIAD, newest first; the first column the name).
  FiadTable* FiadListBox() const { return m_fiadList; }
  // Where each FIAD came from, by name, as the table's From and BAD columns say.
  const QHash<QString, FiadOrigin>& Origins() const { return m_origins; }
  // Edit > Undo and Redo of Delete and Rename.
  QUndoStack* UndoStack() const { return m_undo; }
  QAction* UndoAction() const { return m_undoAction; }
  QAction* RedoAction() const { return m_redoAction; }
  // File > Open Recent: the files last opened, newest first.
  QMenu* RecentMenu() const { return m_recentMenu; }
  // Project > Read Queue with Start: a box of tapes is read by Start's
  // decoder instead of Recover's.
  QAction* QueueWithStartAction() const { return m_queueWithStartAction; }
  QPushButton* SaveButton() const { return m_save; }
  QPushButton* DeleteButton() const { return m_delete; }
  QPushButton* RenameButton() const { return m_rename; }
  QPushButton* ViewButton() const { return m_view; }
  QAction* OpenAction() const { return m_openAction; }
  QAction* ImportTextAction() const { return m_importTextAction; }
  QAction* SaveAsAction() const { return m_saveAsAction; }
  QAction* SaveAllAction() const { return m_saveAllAction; }
  QAction* SaveToDiskAction() const { return m_saveToDiskAction; }
  QAction* ExitAction() const { return m_exitAction; }
  QAction* TuningAction() const { return m_tuningAction; }
  QAction* DebugAction() const { return m_debugAction; }
  QAction* RecoverAction() const { return m_recoverAction; }
  QAction* RecoverAnotherTakeAction() const { return m_recoverMoreAction; }
  QAction* CaptureAction() const { return m_captureAction; }
  QAction* PlayAction() const { return m_playAction; }
  // The sound card's windows, or null before they were first opened.
  CaptureWindow* Capture() const { return m_capture.get(); }
  PlayWindow* Player() const { return m_player.get(); }
  // How the sound windows reach the sound card (the tests give one in memory).
  void SetSoundConnector(SoundConnector connect) { m_soundConnector = std::move(connect); }
  // The tape map shows `tape`, found on the recording named `fileName`.
  void ShowTapeMap(const RecoveredTape& tape, const QString& fileName);
  // The tape map of the last Recover, or null before the first; View > Tape
  // Map shows it again.
  TapeMapWindow* TapeMap() const { return m_tapeMap.get(); }
  QAction* TapeMapAction() const { return m_tapeMapAction; }
  QAction* OptionsAction() const { return m_optionsAction; }
  QAction* HelpAction() const { return m_helpAction; }
  QAction* AboutAction() const { return m_aboutAction; }
  // The line under the converter that explains an empty run or confirms a
  // save; hidden when it has nothing to say.
  QLabel* HintLabel() const { return m_hint; }
  // The guide shown inside the program when no browser took it, or null.
  QTextBrowser* HelpWindow() const { return m_helpWindow.get(); }
  // The names of FIADs decoded in this session and not written since.
  QStringList UnsavedFiads() const;

  // True while a conversion run is going on.
  bool IsRunning() const { return m_running; }
  // The position of the selected list-box item (0 = top), or -1; with several
  // selected, the current one (else the topmost).
  int SelectedItem() const;
  int SelectedSlot(std::string* name) const;
  // Every selected item, top first, and their slots (those that have one).
  std::vector<int> SelectedItems() const;
  std::vector<int> SelectedSlots() const;

  // The enabling rules: Save As and the four FIAD buttons need a selection,
  // Start needs a loaded WAV.
  void ApplyEnablingRules();
  // Rebuilds the list box from the session's items, keeping the selection.
  void RefreshFiadList();
  // Shows the whole log in the log box, scrolled to its end.
  void ShowLogText(const std::string& log);

  // The handlers of the menus and buttons. Each runs to completion; the
  // enabling rules are applied by the caller (AfterEvent).
  void OnOpen();
  void OnImportText();
  void OnSaveAs();
  void OnSaveAll();
  // File > Save to Disk Image: the selected or every FIAD onto a new or
  // existing disk image (DiskImageDialog asks which and how).
  void OnSaveToDisk();
  void OnTuning();
  void OnDebug();
  void OnRecover();
  // Project > Recover with Another Take: asks for another recording of the
  // tape the last Recover read and reads them all as one (the captures
  // fused); its files join the list beside those of the last Recover.
  void OnRecoverAnotherTake();
  void OnCapture();
  void OnPlay();
  void OnOptions();
  void OnHelp();
  // The guide (or the news that it is missing) in the program's own window.
  void ShowOwnHelp(const QString& guide);
  void OnAbout();
  void OnDelete();
  void OnRename();
  void OnView();
  void OnClear();

  // Opens a file as Open does once it is chosen: a recording is loaded, a
  // FIAD joins the list (drops and the command line come this way).
  void OpenPath(const std::string& path);
  // Opens several files: TI files and a single recording as OpenPath does;
  // two recordings or more are a box of tapes, read by RunQueue.
  void OpenPaths(const std::vector<std::string>& paths);
  // A box of tapes: asks once for a folder (Cancel: the list only), then
  // reads the recordings one after another with Recover (or Start, when
  // QueueWithStartAction is ticked), names each file's FIAD after its
  // recording (SIDEA-1, ...) and, with a folder, writes each recording's
  // FIADs there as it is read, under a new name where one is taken. A
  // cancelled read ends the queue.
  void RunQueue(const std::vector<std::string>& recordings);
  // Renames the FIAD of item `item` as F2 does, with Undo; the reason when
  // the name is refused (also shown on the hint line), else empty.
  QString RenameInPlace(int item, const QString& name);

  // Runs a conversion of the loaded WAV, as a press of Start does; the
  // window takes its events between the run's steps, and this returns when
  // the run has ended.
  // The way it ended (UserBreak also when it did not start).
  RunEnd RunConversionNow();

  // The loaded recording's name in the WAV field, as Open shows it.
  void ShowLoadedRecording(const std::string& fileName);
  // Shows the hint line (the window grows by its height), or hides it.
  void ShowHint(const QString& text);

  // Save As's question when `count` FIADs are to be saved as recordings: one
  // tape or one recording each.
  static std::string TapeQuestionText(int count);
  // The filters of the chooser of a tape: the forms one is written in.
  static std::string TapeChooserFilter();

  // The question before a save into `folder` that holds `clashes`, files of
  // the names it would write.
  static std::string ClashQuestionText(const std::string& folder,
                                       const std::vector<std::string>& clashes);

  // The folders Help and About look in (DataFolders() unless set).
  void SetDataFolders(const QStringList& folders) { m_dataFolders = folders; }
  // The text of the About box, naming where the guide and readme.txt are.
  std::string AboutText() const;
  // The first of `folders` holding `name`, as an absolute path; empty when none.
  static QString FindDataFile(const QString& name, const QStringList& folders);

 signals:
  // The main window was closed or Exit was chosen: the program ends.
  void Closed();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void BuildMenus();
  void BuildControls();
  // Connects a menu item or button to its handler, followed by AfterEvent.
  template <typename Sender, typename Signal>
  void Route(Sender* sender, Signal signal, void (MainWindow::*handler)());
  // After every event: start a run when Start was pressed, otherwise apply the
  // enabling rules.
  void AfterEvent();
  // Disables (or enables again) what must not be used during a run.
  void SetRunControlsEnabled(bool enabled);
  // Notes the FIADs that appeared since `before` as decoded and not saved;
  // the names noted.
  std::vector<std::string> NoteDecoded(const std::vector<std::string>& before);
  // A FIAD was written to a file: it is saved.
  void NoteSaved(const QString& name);
  // Notes where the FIADs that appeared since `before` came from.
  void NoteOrigin(const std::vector<std::string>& before, const QString& from, int bad = -1);
  // Deletes the FIADs of `items` (as one step of Undo).
  void DeleteItems(std::vector<int> items);
  // Renames a FIAD (as a step of Undo); false when `from` is gone.
  bool RenameNow(const std::string& from, const std::string& to);
  // Asks before a save into `folder` that holds files of the names it would
  // write (`clashes`); nothing when the user cancelled.
  std::optional<FolderClash> AskFolderClash(const std::string& folder,
                                            const std::vector<std::string>& clashes);
  // Writes the FIADs of `chosenSlots` (all when empty) and their listings into
  // `folder` as Save All does; false when a file could not be written.
  bool SaveIntoFolder(const std::string& folder, const std::vector<int>& chosenSlots,
                      FolderClash clash);
  // Writes `fiad` as a WAV recording under the "Saving Wav" progress window.
  Outcome SaveWavWithProgress(const Fiad& fiad, const std::string& path);
  // Several selected FIADs saved as WAV recordings or FIAD files into one folder.
  void SaveSelectionAs(const std::vector<int>& chosenSlots);
  // The selected FIADs, in the table's order, as one tape file.
  void SaveSelectionAsTape();
  // File > Open Recent as the remembered files stand.
  void RebuildRecentMenu();
  // Where the recording's run is, as the From column says it.
  QString RunOrigin() const;
  // A loaded recording was read; it notes the FIADs it stored as Start's.
  void NoteStarted(const std::vector<std::string>& stored);
  // Start on a recording Start has read before: asks whether to replace the
  // FIADs it stored then; false when the run should not start.
  bool AskReplaceStarted();
  // Recover on the loaded recording; false when it was cancelled or failed.
  bool RecoverNow();
  // Recover on `paths`, captures of one tape fused when there are several;
  // false when it was cancelled or failed.
  bool RecoverPaths(const std::vector<std::string>& paths);
  // A save chooser's proposal: the remembered folder and the file name.
  std::string ProposedPath(FolderUse use, const std::string& fileName) const;
  // Asks before Exit when decoded FIADs were never saved; false keeps the
  // program open.
  bool MayClose();

  Session& m_session;
  Dialogs& m_dialogs;
  Preferences& m_preferences;
  std::unique_ptr<QtHost> m_host;
  MainPictures m_pictures;
  bool m_running = false;
  bool m_working = false;  // Recover, or the conversion of an opened recording

  QWidget* m_client = nullptr;
  QLineEdit* m_wavName = nullptr;
  QPushButton* m_start = nullptr;
  QCheckBox* m_debugBox = nullptr;
  QCheckBox* m_statusBox = nullptr;
  QCheckBox* m_monitorBox = nullptr;
  QPlainTextEdit* m_logBox = nullptr;
  QProgressBar* m_progress = nullptr;
  QPushButton* m_clear = nullptr;
  FiadTable* m_fiadList = nullptr;
  FiadTableModel* m_fiadModel = nullptr;
  QHash<QString, FiadOrigin> m_origins;  // by FIAD name
  // The FIADs Start stored from each recording (by path), for Start twice.
  QHash<QString, QStringList> m_started;
  int m_runBadBefore = 0;
  std::string m_queuePlace;  // " (2 of 3)" while a box of tapes is read  // the run's BAD records
                             // when it stored its last file
  QUndoStack* m_undo = nullptr;
  QAction* m_undoAction = nullptr;
  QAction* m_redoAction = nullptr;
  QMenu* m_recentMenu = nullptr;
  QAction* m_queueWithStartAction = nullptr;
  QPushButton* m_save = nullptr;
  QPushButton* m_delete = nullptr;
  QPushButton* m_rename = nullptr;
  QPushButton* m_view = nullptr;
  QLabel* m_hint = nullptr;
  int m_plainClientHeight = 0;  // the client area's first height without the hint
  // Keeps the drawn boxes at the first size and shares out the growth.
  DesignLayout* m_layout = nullptr;
  QGroupBox* m_wavFrame = nullptr;
  QGroupBox* m_fiadFrame = nullptr;
  QGroupBox* m_converterFrame = nullptr;
  QLabel* m_nameLabel = nullptr;
  std::unique_ptr<QTextBrowser> m_helpWindow;
  QStringList m_dataFolders;
  QSet<QString> m_unsaved;  // names of decoded FIADs never written
  QSet<QString> m_written;  // names of FIADs written in this session

  QAction* m_openAction = nullptr;
  QAction* m_importTextAction = nullptr;
  QAction* m_saveAsAction = nullptr;
  QAction* m_saveAllAction = nullptr;
  QAction* m_saveToDiskAction = nullptr;
  QAction* m_exitAction = nullptr;
  QAction* m_tuningAction = nullptr;
  QAction* m_debugAction = nullptr;
  QAction* m_recoverAction = nullptr;
  QAction* m_recoverMoreAction = nullptr;
  std::vector<std::string> m_lastRecover;  // the recordings the last Recover read
  std::unique_ptr<TapeMapWindow> m_tapeMap;
  QAction* m_captureAction = nullptr;
  QAction* m_playAction = nullptr;
  SoundConnector m_soundConnector;
  std::unique_ptr<CaptureWindow> m_capture;
  std::unique_ptr<PlayWindow> m_player;
  bool m_capturing = false;  // Start, Recover and Open wait for the capture's end
  QAction* m_tapeMapAction = nullptr;
  ArchiveMenu* m_archiveMenu = nullptr;  // File > Archive..., owned by the menu
  QAction* m_optionsAction = nullptr;
  QAction* m_helpAction = nullptr;
  QAction* m_aboutAction = nullptr;

  std::string m_shownLog;  // what the log box shows, CRs included
};

}  // namespace tavlin
