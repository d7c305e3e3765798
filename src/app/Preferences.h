#pragma once
// What the desktop program remembers between starts: the folders its file
// choosers last used, the Tuning and Options values last confirmed with OK,
// and the size and place of each window.
// Kept with QSettings in the user's configuration folder; the command line
// program never reads them. A value that is missing, of the wrong kind or out
// of its range is not used: the start-up value stays.

#include <QRect>
#include <QString>
#include <QStringList>
#include <memory>

class QSettings;

namespace tavlin {

struct TuningSettings;
struct Session;

// The choosers that remember their folder.
enum class FolderUse { Open, SaveAs, SaveAll, Export, Import };

class Preferences {
 public:
  // Settings in the user's configuration folder, under the application's
  // organisation and name (set by main before the window is made).
  Preferences();
  // Settings in the given INI file (tests, and a profile given on the command line).
  explicit Preferences(const QString& iniFile);
  ~Preferences();
  Preferences(const Preferences&) = delete;
  Preferences& operator=(const Preferences&) = delete;

  // The folder a chooser starts in: the one it last used, else the one any
  // chooser last used, else empty (the chooser's own choice).
  QString Folder(FolderUse use) const;
  // Notes the folder of a chosen file (or a chosen folder itself); a folder of
  // the kernel's own file systems (/proc, /sys, /dev) is not noted, and never
  // offered.
  void RememberFile(FolderUse use, const QString& path);
  void RememberFolder(FolderUse use, const QString& folder);

  // File > Open Recent: the files last opened, newest first, at most
  // kRecentFiles; a file in a folder of the kernel's file systems is never
  // noted, and one that is gone is not offered.
  static constexpr int kRecentFiles = 10;
  QStringList RecentFiles() const;
  void NoteRecentFile(const QString& path);
  void ClearRecentFiles();

  // A window's place and size as it was last hidden (WindowPlacement.h);
  // invalid when none is remembered.
  QRect WindowGeometry(const QString& window) const;
  void SetWindowGeometry(const QString& window, const QRect& geometry);

  // The Tuning values; under Auto only the Auto choice is kept, never the
  // levels measured by a run.
  void LoadTuning(TuningSettings& settings) const;
  void SaveTuning(const TuningSettings& settings);

  // The Options dialog's values, and every remembered value, into the session.
  void LoadInto(Session& session) const;
  void SaveOptions(const Session& session);

  // Forgets everything (tavlin --reset-settings).
  void Clear();
  void Sync();

 private:
  std::unique_ptr<QSettings> m_settings;
};

}  // namespace tavlin
