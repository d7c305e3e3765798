// The Monitor window copies the core's 24-bit picture onto the screen.
#include "MonitorWindow.h"

#include <QCloseEvent>
#include <QImage>
#include <QPainter>

#include "FontFit.h"

namespace tavlin {
namespace {

constexpr int kRightOfMainWindow = 306;

static_assert(sizeof(Rgb) == 3, "the picture is read as packed 24-bit RGB");

}  // namespace

MonitorWindow::MonitorWindow(const ImageView& image, QWidget* mainWindow)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_image(image) {
  setWindowTitle(QStringLiteral("Tavlin - GFX Output"));
  setAttribute(Qt::WA_ShowWithoutActivating);  // Stop stays in reach in the main window
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFixedSize(image.m_width, image.m_height);
  // The picture keeps its size; its place beside the main window follows
  // the main window's fit.
  if (mainWindow) {
    move(mainWindow->pos() + QPoint(FitLength(kRightOfMainWindow, FitFactor(mainWindow)), 0));
  }
}

void MonitorWindow::ShowImage(const ImageView& image) {
  m_image = image;
  if (m_sinceRepaint.isValid() && m_sinceRepaint.elapsed() < kFrameMs) return;
  m_sinceRepaint.start();
  update();
}

void MonitorWindow::paintEvent(QPaintEvent* event) {
  (void)event;
  // Wraps the picture without copying it.
  const QImage picture(reinterpret_cast<const uchar*>(m_image.m_pixels), m_image.m_width,
                       m_image.m_height, m_image.m_width * 3, QImage::Format_RGB888);
  QPainter painter(this);
  painter.drawImage(0, 0, picture);
}

void MonitorWindow::closeEvent(QCloseEvent* event) {
  // No close box: the run closes the window itself.
  if (event->spontaneous()) {
    event->ignore();
  } else {
    event->accept();
  }
}

}  // namespace tavlin
