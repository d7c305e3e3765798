#pragma once
// The pictures of the main window's picture buttons, drawn for Tavlin and kept
// in the program as constant XPM text.

#include <QIcon>
#include <QPixmap>

class QImage;
class QPainter;
class QRect;

namespace tavlin {

struct MainPictures {
  QPixmap m_save;    // 14 x 14 blue floppy disk
  QPixmap m_delete;  // 14 x 14 red cross
  QPixmap m_rename;  // 14 x 14 text field with an I-beam cursor
  QPixmap m_view;    // 14 x 14 cyan page with lines
  QPixmap m_clear;   // 8 x 10 small page with yellow sparkles
};

// Decodes the five pictures; needs a QGuiApplication.
MainPictures LoadMainPictures();

// A picture of few pixels as an icon that stays sharp at any device pixel
// ratio: copies of it enlarged 2 and 3 times, each pixel a square.
QIcon CrispIcon(const QPixmap& picture);

// Draws a picture the core made (the Monitor trace, the bit view) over the
// whole of `target`. Where the screen's pixels are a whole multiple of the
// picture's each picture pixel becomes a sharp square of them; otherwise the
// picture is smoothed as it is scaled, so no line comes out thicker than its
// neighbours.
void DrawPicture(QPainter& painter, const QRect& target, const QImage& picture);

}  // namespace tavlin
