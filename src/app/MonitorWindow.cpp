// The Monitor window copies the core's 24-bit picture onto the screen.
#include "MonitorWindow.h"

#include <QCloseEvent>
#include <QImage>
#include <QPainter>

#include "FontFit.h"
#include "Pictures.h"

namespace tavlin {
namespace {

constexpr int kRightOfMainWindow = 306;

static_assert(sizeof(Rgb) == 3, "the picture is read as packed 24-bit RGB");

}  // namespace

MonitorWindow::MonitorWindow(const ImageView& image, QWidget* mainWindow)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint),
      m_image(image) {
  setWindowTitle(QString::fromLatin1(kTitle));
  setToolTip(
      QStringLiteral("The recording as it is read: white the signal, green the centre "
                     "line, blue the volume levels, yellow the DC offset, red a bit."));
  setAttribute(Qt::WA_ShowWithoutActivating);  // Stop stays in reach in the main window
  setAttribute(Qt::WA_OpaquePaintEvent);
  // The picture grows with the main window's font, as the windows beside it
  // do; its place beside the main window follows the same fit.
  const double factor = mainWindow ? FitFactor(mainWindow) : 1.0;
  const QSize first = FitSize({image.m_width, image.m_height}, factor);
  setMinimumSize(first);
  resize(first);
  if (mainWindow) move(mainWindow->pos() + QPoint(FitLength(kRightOfMainWindow, factor), 0));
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
  DrawPicture(painter, rect(), picture);
}

void MonitorWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  if (event->spontaneous()) emit Closed();
}

}  // namespace tavlin
