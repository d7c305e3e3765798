#pragma once
// Where the windows go on the screen: every window is shown whole on a
// screen (a place beside the main window that would run off the edge is
// moved in), and a window that remembers its size and place gets them back
// when it opens, moved onto a screen that is there now and shrunk to fit it.

#include <QMargins>
#include <QRect>
#include <QSize>
#include <QString>

class QWidget;

namespace tavlin {

class Preferences;

// A window's place is its frame's top left corner (as QWidget::pos() and
// move() take it) and its size the size inside the frame. PlacedInside gives
// the place and size `wanted` becomes so that the window with its `frame`
// lies inside `available`: no larger than the room there, no smaller than
// `minimum` (which wins when the room is smaller still: the window then starts
// at the room's top left corner), and moved by as little as it takes.
QRect PlacedInside(const QRect& wanted, const QMargins& frame, const QRect& available,
                   const QSize& minimum);

// The frame the window manager draws around `window`: its own when it is
// shown, otherwise that of another shown window of the program, else none.
QMargins FrameMargins(const QWidget* window);

// Moves and shrinks `window` so that it lies whole on the screen that holds
// most of it (the primary screen when none does).
void KeepOnScreen(QWidget* window);

// From now on `window` keeps its size and place under `name` in
// `preferences` (which must outlive it): each time it is shown it takes the
// remembered ones (kept on a screen), and each time it is hidden it notes its
// own. Without preferences it is only kept on the screen when shown. A second
// call replaces the first.
void RememberPlacement(QWidget* window, Preferences* preferences, const QString& name);

}  // namespace tavlin
