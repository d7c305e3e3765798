#pragma once
// The "Tavlin - Debug" window: the debug capture as a list of records with
// their checksum state, lock and copy-A position. Here the user locks records,
// sets how many records the file has, exports and imports debug data, opens a
// record in the bit recognition window and decides whether the capture is
// stored as a FIAD.

#include <QDialog>
#include "Preferences.h"

class QLabel;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class QCloseEvent;

namespace tavlin {

class Dialogs;
class Host;
struct Session;

class DebugWindow : public QDialog {
  Q_OBJECT

 public:
  // Builds and fills the window. With `conversionRunning` (opened at the end
  // of a converted file) Export, Import and Debug Rec stay disabled.
  DebugWindow(Session& session, Host& host, Dialogs& dialogs, bool conversionRunning,
              QWidget* parent = nullptr);

  // Runs the window until it is closed; true when it was left with
  // "Store FIAD". The locks and the record count are stored either way.
  bool Run();
  bool StoreRequested() const { return m_storeRequested; }
  // Where Export and Import start and note their folders; none by default.
  // The window also opens at the size and place it last had.
  void SetPreferences(Preferences* preferences);

  QTreeWidget* RecordList() const { return m_list; }
  QLabel* FirstHeaderCount() const { return m_firstCount; }
  QLabel* SecondHeaderCount() const { return m_secondCount; }
  QSpinBox* CountField() const { return m_countField; }
  QPushButton* ExportButton() const { return m_export; }
  QPushButton* ImportButton() const { return m_import; }
  QPushButton* AutoLockButton() const { return m_autoLock; }
  QPushButton* DebugRecButton() const { return m_debugRec; }
  QPushButton* OkButton() const { return m_ok; }
  QPushButton* StoreButton() const { return m_store; }

 public slots:
  // Escape counts as the close box.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void FillList();
  std::string StartFolder(FolderUse use) const;
  void NoteFolder(FolderUse use, const std::string& path);
  void ExportClicked();
  void ImportClicked();
  void AutoLockClicked();
  void CountChanged(int value);
  void DebugRecClicked();
  // Runs after every event of the window's controls but OK and Store FIAD.
  void UpdateDebugRec();
  // The selected row's record when its box is clear, otherwise 0.
  int RecordToDebug() const;
  // Stores the locks and the count, then closes.
  void Finish(bool storeRequested);

  Session& m_session;
  Host& m_host;
  Dialogs& m_dialogs;
  const bool m_conversionRunning;
  bool m_storeRequested = false;
  bool m_finished = false;

  QTreeWidget* m_list;
  QLabel* m_firstCount;
  QLabel* m_secondCount;
  QSpinBox* m_countField;
  QPushButton* m_export;
  QPushButton* m_import;
  QPushButton* m_autoLock;
  QPushButton* m_debugRec;
  QPushButton* m_ok;
  QPushButton* m_store;
  Preferences* m_preferences = nullptr;
};

// Runs the Debug window over the active window; true for "Store FIAD".
bool ShowDebugWindow(Session& session, Host& host, Dialogs& dialogs, bool conversionRunning,
                     QWidget* parent = nullptr, Preferences* preferences = nullptr);

}  // namespace tavlin
