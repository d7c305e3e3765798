#include "Preferences.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStorageInfo>
#include <array>
#include <string_view>

#include "Dialogs.h"
#include "decode/TuningFields.h"
#include "decode/TuningSettings.h"
#include "session/Session.h"

namespace tavlin {

namespace {

constexpr std::array<const char*, 5> kFolderKeys = {
    "folders/open", "folders/saveAs", "folders/saveAll", "folders/export", "folders/import"};
constexpr char kLastFolderKey[] = "folders/last";
constexpr char kRecentKey[] = "files/recent";
constexpr char kAutoVolumeKey[] = "tuning/auto-volume";
constexpr char kShowRecordsKey[] = "options/show-records";

QString TuningKey(std::string_view name) {
  return QStringLiteral("tuning/") + QString::fromLatin1(name.data(), qsizetype(name.size()));
}

bool IsVolumeField(std::string_view name) {
  return name == "volume-upper" || name == "volume-lower";
}

// The folders of the kernel's own file systems (/proc, /sys, /dev): a chooser
// that starts in one can hang listing it, so none is remembered.
bool IsSystemFolder(const QString& folder) {
  static const QStringList kSystemTypes = {
      QStringLiteral("proc"),        QStringLiteral("sysfs"),   QStringLiteral("devtmpfs"),
      QStringLiteral("devpts"),      QStringLiteral("debugfs"), QStringLiteral("tracefs"),
      QStringLiteral("securityfs"),  QStringLiteral("cgroup"),  QStringLiteral("cgroup2"),
      QStringLiteral("configfs"),    QStringLiteral("fusectl"), QStringLiteral("bpf"),
      QStringLiteral("pstore"),      QStringLiteral("mqueue"),  QStringLiteral("hugetlbfs"),
      QStringLiteral("binfmt_misc"), QStringLiteral("efivarfs")};
  const QStorageInfo storage(folder);
  return storage.isValid() && kSystemTypes.contains(QString::fromLatin1(storage.fileSystemType()));
}

// A remembered folder a chooser may start in.
bool IsUsableFolder(const QString& folder) {
  return !folder.isEmpty() && QFileInfo(folder).isDir() && !IsSystemFolder(folder);
}

}  // namespace

Preferences::Preferences() : m_settings(std::make_unique<QSettings>()) {}

Preferences::Preferences(const QString& iniFile)
    : m_settings(std::make_unique<QSettings>(iniFile, QSettings::IniFormat)) {}

Preferences::~Preferences() = default;

QString Preferences::Folder(FolderUse use) const {
  const QString own = m_settings->value(kFolderKeys[static_cast<size_t>(use)]).toString();
  if (IsUsableFolder(own)) return own;
  const QString last = m_settings->value(kLastFolderKey).toString();
  if (IsUsableFolder(last)) return last;
  return {};
}

void Preferences::RememberFile(FolderUse use, const QString& path) {
  if (path.isEmpty()) return;
  RememberFolder(use, QFileInfo(path).absolutePath());
}

void Preferences::RememberFolder(FolderUse use, const QString& folder) {
  if (folder.isEmpty()) return;
  const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
  if (IsSystemFolder(clean)) return;
  m_settings->setValue(kFolderKeys[static_cast<size_t>(use)], clean);
  m_settings->setValue(kLastFolderKey, clean);
}

QStringList Preferences::RecentFiles() const {
  QStringList files;
  for (const QString& file : m_settings->value(kRecentKey).toStringList()) {
    if (files.size() < kRecentFiles && QFileInfo(file).isFile() &&
        !IsSystemFolder(QFileInfo(file).absolutePath())) {
      files << file;
    }
  }
  return files;
}

void Preferences::NoteRecentFile(const QString& path) {
  if (path.isEmpty()) return;
  const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  if (IsSystemFolder(QFileInfo(clean).absolutePath())) return;
  QStringList files = m_settings->value(kRecentKey).toStringList();
  files.removeAll(clean);
  files.prepend(clean);
  while (files.size() > kRecentFiles) files.removeLast();
  m_settings->setValue(kRecentKey, files);
}

void Preferences::ClearRecentFiles() {
  m_settings->remove(kRecentKey);
}

QRect Preferences::WindowGeometry(const QString& window) const {
  const QVariant stored = m_settings->value(QStringLiteral("windows/") + window);
  if (!stored.canConvert<QRect>()) return {};
  const QRect geometry = stored.toRect();
  return geometry.width() > 0 && geometry.height() > 0 ? geometry : QRect();
}

void Preferences::SetWindowGeometry(const QString& window, const QRect& geometry) {
  m_settings->setValue(QStringLiteral("windows/") + window, geometry);
}

void Preferences::LoadTuning(TuningSettings& settings) const {
  TuningSettings loaded = settings;
  for (const TuningField& field : TuningFields()) {
    const QVariant stored = m_settings->value(TuningKey(field.m_name));
    bool ok = false;
    const int value = stored.toInt(&ok);
    if (stored.isValid() && ok && field.Accepts(value)) field.m_set(loaded, value);
  }
  const QVariant autoVolume = m_settings->value(kAutoVolumeKey);
  if (autoVolume.isValid()) loaded.m_autoVolume = autoVolume.toBool();
  if (loaded.m_autoVolume) {
    loaded.m_volumeUpper = kAutoVolumeUpper;
    loaded.m_volumeLower = kAutoVolumeLower;
  }
  if (CheckTuning(loaded).IsOk()) settings = loaded;
}

void Preferences::SaveTuning(const TuningSettings& settings) {
  m_settings->setValue(kAutoVolumeKey, settings.m_autoVolume);
  for (const TuningField& field : TuningFields()) {
    // Levels measured under Auto are the run's, not the user's.
    if (settings.m_autoVolume && IsVolumeField(field.m_name)) {
      m_settings->remove(TuningKey(field.m_name));
      continue;
    }
    m_settings->setValue(TuningKey(field.m_name), field.m_get(settings));
  }
}

void Preferences::LoadInto(Session& session) const {
  LoadTuning(session.m_settings);
  const QVariant showRecords = m_settings->value(kShowRecordsKey);
  if (showRecords.isValid()) session.m_listing.m_showRecords = showRecords.toBool();
  const QString saveAll = m_settings->value(kFolderKeys[size_t(FolderUse::SaveAll)]).toString();
  if (IsUsableFolder(saveAll)) {
    // Save All offers its folder with the separator at its end, as it keeps it.
    session.m_saveAllFolder = FromQtPath(QDir::cleanPath(saveAll) + QLatin1Char('/'));
  }
}

void Preferences::SaveOptions(const Session& session) {
  m_settings->setValue(kShowRecordsKey, session.m_listing.m_showRecords);
}

void Preferences::Clear() {
  m_settings->clear();
  m_settings->sync();
}

void Preferences::Sync() {
  m_settings->sync();
}

}  // namespace tavlin
