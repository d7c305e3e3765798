#pragma once
// How the desktop program names itself to the desktop: the desktop entry it
// belongs to (tavlin.desktop) and the icon of its windows, drawn for Tavlin at
// several sizes and built into the program, so the window manager shows it
// (_NET_WM_ICON) also where no icon theme has it.

#include <QIcon>
#include <QString>

namespace tavlin {

inline constexpr char kDesktopFileName[] = "tavlin";

// The program's icon at every size it was drawn for.
QIcon ProgramIcon();

// Sets the desktop file name and the windows' icon of the running application.
void SetProgramIdentity();

}  // namespace tavlin
