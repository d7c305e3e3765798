#include "ProgramIdentity.h"

#include <QDir>
#include <QGuiApplication>

// The pictures live in a static library: nothing else refers to them, so they
// are linked in by name.
static void LoadIconResources() {
  Q_INIT_RESOURCE(tavlin_icons);
}

namespace tavlin {

QIcon ProgramIcon() {
  LoadIconResources();
  QIcon icon;
  // Every size the build rendered (packaging/CMakeLists.txt).
  const QDir sizes(QStringLiteral(":/icons"));
  for (const QString& size : sizes.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    icon.addFile(sizes.filePath(size + QStringLiteral("/tavlin.png")));
  }
  if (icon.isNull()) icon = QIcon::fromTheme(QString::fromLatin1(kDesktopFileName));
  return icon;
}

void SetProgramIdentity() {
  QGuiApplication::setDesktopFileName(QString::fromLatin1(kDesktopFileName));
  QGuiApplication::setWindowIcon(ProgramIcon());
}

}  // namespace tavlin
