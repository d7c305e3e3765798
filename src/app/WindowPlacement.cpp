// Keeping windows on the screen, and their remembered places.
#include "WindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "Preferences.h"

namespace tavlin {

namespace {

// One axis: the start of a span of `length` inside [low, high), moved as
// little as it takes.
int PlaceSpan(int start, int length, int low, int high) {
  if (start + length > high) start = high - length;
  return std::max(start, low);
}

// A window's place as move() takes it (its frame's top left corner) and its size.
QRect Box(const QWidget* window) {
  return QRect(window->pos(), window->size());
}

QScreen* ScreenFor(const QRect& box) {
  QScreen* best = nullptr;
  qint64 bestArea = 0;
  for (QScreen* screen : QGuiApplication::screens()) {
    const QRect common = screen->availableGeometry().intersected(box);
    const qint64 area = qint64(common.width()) * common.height();
    if (!common.isEmpty() && area > bestArea) {
      best = screen;
      bestArea = area;
    }
  }
  return best ? best : QGuiApplication::primaryScreen();
}

// Notes and restores a window's place at its shows and hides.
class PlacementKeeper : public QObject {
  Q_OBJECT

 public:
  PlacementKeeper(QWidget* window, Preferences* preferences, const QString& name)
      : QObject(window), m_window(window), m_preferences(preferences), m_name(name) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != m_window) return false;
    if (event->type() == QEvent::Show) {
      if (m_preferences != nullptr) {
        const QRect remembered = m_preferences->WindowGeometry(m_name);
        if (remembered.isValid()) {
          m_window->resize(remembered.size().expandedTo(m_window->minimumSize()));
          m_window->move(remembered.topLeft());
        }
      }
      KeepOnScreen(m_window);
      // The window manager's frame is known once the window is up: a second
      // look takes it into account.
      QTimer::singleShot(0, m_window, [window = m_window] { KeepOnScreen(window); });
    } else if (event->type() == QEvent::Hide && m_preferences != nullptr &&
               !m_window->isMinimized()) {
      m_preferences->SetWindowGeometry(m_name, Box(m_window));
    }
    return false;
  }

 private:
  QWidget* m_window;
  Preferences* m_preferences;
  QString m_name;
};

}  // namespace

QRect PlacedInside(const QRect& wanted, const QMargins& frame, const QRect& available,
                   const QSize& minimum) {
  const QSize room(available.width() - frame.left() - frame.right(),
                   available.height() - frame.top() - frame.bottom());
  const QSize size = wanted.size().boundedTo(room).expandedTo(minimum);
  const int x = PlaceSpan(wanted.x(), size.width() + frame.left() + frame.right(), available.left(),
                          available.left() + available.width());
  const int y = PlaceSpan(wanted.y(), size.height() + frame.top() + frame.bottom(), available.top(),
                          available.top() + available.height());
  return {QPoint(x, y), size};
}

QMargins FrameMargins(const QWidget* window) {
  const auto margins = [](const QWidget* shown) {
    const QRect outer = shown->frameGeometry();
    const QRect inner = shown->geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                    outer.right() - inner.right(), outer.bottom() - inner.bottom());
  };
  if (window->isVisible()) return margins(window);
  for (const QWidget* other : QApplication::topLevelWidgets()) {
    if (other != window && other->isVisible() && !other->isMinimized()) return margins(other);
  }
  return {};
}

void KeepOnScreen(QWidget* window) {
  const QRect box = Box(window);
  const QScreen* screen = ScreenFor(box);
  if (screen == nullptr) return;
  const QRect placed =
      PlacedInside(box, FrameMargins(window), screen->availableGeometry(), window->minimumSize());
  if (placed.size() != box.size()) window->resize(placed.size());
  if (placed.topLeft() != box.topLeft()) window->move(placed.topLeft());
}

void RememberPlacement(QWidget* window, Preferences* preferences, const QString& name) {
  // A later call (the preferences handed over after the window was made)
  // replaces the earlier one.
  for (PlacementKeeper* earlier :
       window->findChildren<PlacementKeeper*>(Qt::FindDirectChildrenOnly)) {
    delete earlier;
  }
  new PlacementKeeper(window, preferences, name);
}

}  // namespace tavlin

#include "WindowPlacement.moc"
