/*
 * Derives the search list from the executable's folder alone: /usr/bin gives /usr/bin, then
 * /usr/share/tavlin, with the ".." resolved as text.
 */
#include "DataFolders.h"

#include <QCoreApplication>
#include <QDir>

namespace tavlin {

QStringList DataFolders(const QString& executableFolder) {
  const QDir bin(QDir(executableFolder).absolutePath());
  return {QDir::cleanPath(bin.absolutePath()),
          QDir::cleanPath(bin.absoluteFilePath(QStringLiteral("../share/tavlin")))};
}

QStringList DataFolders() {
  return DataFolders(QCoreApplication::applicationDirPath());
}

}  // namespace tavlin
