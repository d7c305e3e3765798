#pragma once
// Where the desktop program finds its guide (TavlinHelp.html), readme.txt and
// any other data at run time. Nothing is compiled in: every folder follows from
// where the executable is, so an installed copy works under any prefix
// (/usr, /usr/local, ~/.local, an unpacked package) without a rebuild.

#include <QString>
#include <QStringList>

namespace tavlin {

// The folders to search, in this order, for a data file:
//   1. the executable's own folder: the build tree (the build copies the guide
//      and readme.txt beside the executable it makes) or a folder Tavlin was
//      unpacked into as it is;
//   2. <bin>/../share/tavlin: where `cmake --install` and the Debian package
//      put them beside bin/.
// Every folder is absolute and clean; none is checked for being there.
QStringList DataFolders(const QString& executableFolder);

// The same for the running program (QCoreApplication::applicationDirPath(),
// which follows symbolic links to the real executable).
QStringList DataFolders();

}  // namespace tavlin
