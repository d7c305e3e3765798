#pragma once
// Windows that fit their font. Every window was drawn for an 8 pt UI font (a
// line 13 px high, narrow letters) and places its controls at those pixel
// boxes. At the end of its constructor it calls FitToFont, which finds one
// factor for the whole window from the font it really gets (1 when every text
// already fits) and scales every box and the window's fixed size by it. A
// wider face, a larger font or a higher font DPI so shows every text whole,
// and the window keeps the proportions it was drawn with.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QStringList>

class QWidget;

namespace tavlin {

// The line height the windows were drawn for, in pixels.
inline constexpr int kDesignLineHeight = 13;
// Factors go up in sixteenths: a tidy step that puts most edges on whole
// pixels and gives a text a little room beyond the exact fit.
inline constexpr int kFitStepsPerUnit = 16;
// What a title bar holds besides the title: the window's icon, its buttons and
// the gaps around them. The window manager draws them at its own size, so this
// room does not grow with the application's font.
inline constexpr int kTitleBarRoom = 96;
// Qt's line edit (the field of a spin box) keeps this many pixels free on
// either side of its text; a combo box draws its text one pixel in from the
// edges of its field.
inline constexpr int kLineEditTextMargin = 2;
inline constexpr int kComboTextMargin = 1;

// A design length, point, size or box scaled by `factor`. A box's edges are
// scaled and rounded each, so boxes that touch in the design still touch.
int FitLength(int design, double factor);
QPoint FitPoint(const QPoint& design, double factor);
QSize FitSize(const QSize& design, double factor);
QRect FitRect(const QRect& design, double factor);

// `control` will also show `texts` later (a label whose numbers grow): the
// fit makes room for the widest of them as well as for its present text.
void ReserveTextRoom(QWidget* control, const QStringList& texts);

// The factor `window`, at its design geometry, needs for its font: the
// smallest step of 1/kFitStepsPerUnit, at least 1, at which the font's line
// height, every text of its labels, buttons, check and radio boxes, group box
// titles, combo and spin boxes, and its title in a title bar fit.
double NeededFactor(const QWidget* window);

// Scales `window`, whose controls sit at their design geometry, by the factor
// it needs: every placed control's position and size and the window's fixed
// size. Containers the window placed (plain widgets, frames, group boxes) are
// scaled inside as well; what lies inside other controls is left to Qt, and a
// widget of fixed size that shows a picture only moves. A main window keeps
// its menu bar as Qt lays it out and scales its central widget. The factor is
// stored on the window and returned.
double FitToFont(QWidget* window);

// The factor FitToFont gave `window`; 1 for a window it never fitted.
double FitFactor(const QWidget* window);

}  // namespace tavlin
