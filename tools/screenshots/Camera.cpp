// Showing, grabbing and saving the tour's windows.
#include "Camera.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <cstdio>

namespace tavlin::shots {

namespace {

// Brings a window onto the screen, lets it paint, and writes its picture as a PNG. Take waits for
// exposure and hands the grab to Save, which refuses blank pictures. Each call to either raises
// exactly one of the two counts, taken or failed.
constexpr int kExposeTimeoutMs = 3000;
constexpr int kPaintSettleMs = 150;

bool IsOneColour(const QImage& image) {
  // A null image has no pixel to read, so it counts as blank.
  if (image.isNull()) return true;
  const QRgb first = image.pixel(0, 0);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) != first) return false;
    }
  }
  return true;
}

}  // namespace

void Settle(int ms) {
  const QDeadlineTimer deadline(ms);
  // Events are processed at least once, even for 0 ms; the short sleep keeps the wait from using a
  // whole core.
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  } while (!deadline.hasExpired());
}

void Camera::Take(QWidget& window, const QString& name) {
  if (!window.isVisible()) window.show();
  window.raise();
  window.activateWindow();
  const QDeadlineTimer deadline(kExposeTimeoutMs);
  // The handle is null until the native window exists, so it is checked before each use.
  while (!(window.windowHandle() && window.windowHandle()->isExposed()) && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
  if (!window.windowHandle() || !window.windowHandle()->isExposed()) {
    Missed(name, QStringLiteral("the window was never shown on the screen"));
    return;
  }
  // Exposure can come before pending layout and paint events have run.
  Settle(kPaintSettleMs);
  Save(window.grab(), name);
}

void Camera::Save(const QPixmap& picture, const QString& name) {
  const QImage image = picture.toImage();
  if (IsOneColour(image)) {
    Missed(name, QStringLiteral("the picture is a single colour"));
    return;
  }
  const QString path = QDir(m_folder).filePath(name + QStringLiteral(".png"));
  // A failed write counts as a missed picture, and the tour goes on.
  if (!image.save(path, "PNG")) {
    Missed(name, QStringLiteral("cannot write ") + path);
    return;
  }
  ++m_taken;
  std::printf("  %s.png  %dx%d\n", qPrintable(name), image.width(), image.height());
}

void Camera::Missed(const QString& name, const QString& why) {
  ++m_failures;
  std::fprintf(stderr, "tavlin-screenshots: %s.png: %s\n", qPrintable(name), qPrintable(why));
}

}  // namespace tavlin::shots
