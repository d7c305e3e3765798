#include "ArchiveMenu.h"

#include <QAction>
#include <QMenu>
#include <filesystem>

#include "Dialogs.h"
#include "archive/Archive.h"
#include "core/Host.h"

namespace tavlin {

ArchiveMenu::ArchiveMenu(QMenu* menu, QAction* before, Dialogs& dialogs, Host& host)
    : QObject(menu), m_dialogs(dialogs), m_host(host) {
  m_action = new QAction(QStringLiteral("Ar&chive…"), menu);
  m_action->setToolTip(
      QStringLiteral("Keep the recording the last Recover read as a verified BagIt bag."));
  m_action->setEnabled(false);
  menu->insertAction(before, m_action);
  connect(m_action, &QAction::triggered, this, &ArchiveMenu::Archive);
}

void ArchiveMenu::Recovered(const std::string& path) {
  m_recording = path;
  m_action->setEnabled(!path.empty());
}

void ArchiveMenu::Archive() {
  if (m_recording.empty()) return;
  const std::string folder = m_dialogs.Folder("Select the folder for the bag", m_folder);
  if (folder.empty()) return;
  m_folder = folder;
  ArchiveSettings settings;
  const std::string bag = (std::filesystem::path(folder) / BagName(m_recording)).string();
  std::error_code error;
  if (std::filesystem::exists(std::filesystem::symlink_status(bag, error))) {
    if (!m_dialogs.YesNo(kArchiveTitle, "'" + bag + "' is there already. Replace it?")) return;
    settings.m_replace = true;
  }
  ArchiveResult result;
  m_host.RunCancellableWork(kArchiveTitle, [&](const Host::WorkProgress& progress) {
    result = ArchiveRecording(m_recording, bag, settings, progress);
  });
  if (!result.m_outcome) {
    m_dialogs.Message(std::string(kArchiveTitle) + " - Error",
                      "No bag was written: " + result.m_outcome.Message());
    return;
  }
  std::string text = "Archived as '" + bag + "': " + ArchiveHeadline(result) + ".\n";
  for (const ArchivedFile& file : result.m_files) text += "\n" + ArchivedFileLine(file);
  if (!result.m_damage.empty()) text += "\n\n" + result.m_damage;
  text += "\n\nCheck it at any time with 'sha256sum -c manifest-sha256.txt' in its folder.";
  m_dialogs.Message(kArchiveTitle, text);
}

}  // namespace tavlin
