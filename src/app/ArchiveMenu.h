#pragma once
// File > Archive...: the recording the last Recover read, kept as a BagIt bag
// (archive/Archive.h) in a folder the user chooses, with the progress in a
// window that can cancel and the verdict of every file in a box at the end.
// Enabled once a Recover has read a recording.

#include <QObject>
#include <string>

class QAction;
class QMenu;

namespace tavlin {

class Dialogs;
class Host;

inline constexpr char kArchiveTitle[] = "Tavlin - Archive";

class ArchiveMenu : public QObject {
 public:
  // Adds the item to `menu` before `before`.
  ArchiveMenu(QMenu* menu, QAction* before, Dialogs& dialogs, Host& host);

  QAction* Action() const { return m_action; }
  // Recover has read the recording at `path`: the next Archive keeps it.
  void Recovered(const std::string& path);
  // The folder the last bag went into.
  const std::string& Folder() const { return m_folder; }

 private:
  void Archive();

  Dialogs& m_dialogs;
  Host& m_host;
  QAction* m_action;
  std::string m_recording;
  std::string m_folder;
};

}  // namespace tavlin
