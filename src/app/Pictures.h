#pragma once
// The pictures of the main window's picture buttons, drawn for Tavlin and kept
// in the program as constant XPM text.

#include <QPixmap>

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

}  // namespace tavlin
