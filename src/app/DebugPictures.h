#pragma once
// The nine pictures of the bit recognition window, drawn for Tavlin and kept
// in the program as constant XPM text: four wave shapes of the two bit values
// in both polarities (37 x 20) and five small arrow icons (14 x 13).

#include <QPixmap>

namespace tavlin {

struct DebugPictures {
  QPixmap m_bit0Up;            // one long swing ending in an upward peak
  QPixmap m_bit0Down;          // one long swing ending in a downward peak
  QPixmap m_bit1UpDown;        // an upward then a downward swing
  QPixmap m_bit1DownUp;        // a downward then an upward swing
  QPixmap m_moveLeft;          // left-pointing triangle
  QPixmap m_moveRight;         // right-pointing triangle
  QPixmap m_previousByte;      // double left-pointing triangle
  QPixmap m_nextByte;          // double right-pointing triangle
  QPixmap m_nextInconsistent;  // a question mark and a right-pointing angle
};

// Decodes the nine pictures; needs a QGuiApplication.
DebugPictures LoadDebugPictures();

}  // namespace tavlin
