#pragma once
// The "Tavlin - Monitor" window: shows the Monitor's trace, which the core
// draws into an off-screen picture, so the window repaints whenever uncovered.
// The picture fills the window, which grows from the picture's size (times
// the main window's font factor); after a run it keeps the last trace until
// the user closes it.

#include <QElapsedTimer>
#include <QWidget>

#include "core/Image.h"

namespace tavlin {

class MonitorWindow : public QWidget {
  Q_OBJECT

 public:
  // Placed with its left edge 306 pixels (at the design font; scaled by the
  // main window's fit) right of `mainWindow`'s, tops level.
  explicit MonitorWindow(const ImageView& image, QWidget* mainWindow = nullptr);

  static constexpr const char* kTitle = "Tavlin - Monitor";

  // The picture has changed: it is shown at the next paint. A run reports it
  // at every poll, far more often than a screen shows frames, so a repaint is
  // asked for at most every kFrameMs milliseconds; an uncovered window always
  // repaints from the picture as it is.
  void ShowImage(const ImageView& image);
  static constexpr int kFrameMs = 15;

 signals:
  // The user closed the window.
  void Closed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  ImageView m_image;
  QElapsedTimer m_sinceRepaint;
};

}  // namespace tavlin
