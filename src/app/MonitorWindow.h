#pragma once
// The "Tavlin - GFX Output" window: shows the Monitor's trace, which the core
// draws into an off-screen picture, so the window repaints whenever uncovered.

#include <QWidget>

#include "decode/RunState.h"

namespace tavlin {

class MonitorWindow : public QWidget {
  Q_OBJECT

 public:
  // Placed with its left edge 306 pixels right of `mainWindow`'s, tops level.
  explicit MonitorWindow(const MonitorImage& image, QWidget* mainWindow = nullptr);

  // The picture has changed: it is shown at the next paint.
  void ShowImage(const MonitorImage& image);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  const MonitorImage* m_image;
};

}  // namespace tavlin
