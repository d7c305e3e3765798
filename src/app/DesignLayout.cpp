// The layout that keeps a drawn window's boxes and shares out its growth.
#include "DesignLayout.h"

#include <QMainWindow>
#include <QWidget>
#include <QWidgetItem>
#include <algorithm>
#include <cmath>

namespace tavlin {

namespace {

int Share(double fraction, int growth) {
  return static_cast<int>(std::lround(fraction * growth));
}

}  // namespace

DesignLayout::DesignLayout(QWidget* area) : QLayout(area), m_first(area->size()) {
  setContentsMargins(0, 0, 0, 0);
  setSpacing(0);
  setSizeConstraint(QLayout::SetMinimumSize);
}

DesignLayout::~DesignLayout() {
  for (const Placed& placed : m_placed) delete placed.m_item;
}

void DesignLayout::Place(QWidget* control, Follow follow) {
  const QRect box = control->geometry();
  addChildWidget(control);
  m_placed.push_back({new QWidgetItem(control), box, follow});
  // A control drawn at a fixed size may now grow.
  if (follow.m_left != follow.m_right || follow.m_top != follow.m_bottom) {
    control->setMinimumSize(0, 0);
    control->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
  invalidate();
}

void DesignLayout::SetFirstBox(QWidget* control, const QRect& box) {
  for (Placed& placed : m_placed) {
    if (placed.m_item->widget() == control) placed.m_first = box;
  }
  invalidate();
}

void DesignLayout::SetFirstSize(const QSize& size) {
  m_first = size;
  invalidate();
}

const DesignLayout::Placed* DesignLayout::Find(const QWidget* control) const {
  for (const Placed& placed : m_placed) {
    if (placed.m_item->widget() == control) return &placed;
  }
  return nullptr;
}

QRect DesignLayout::BoxAt(const QWidget* control, const QSize& size) const {
  const Placed* placed = Find(control);
  if (placed == nullptr) return control->geometry();
  const int dw = std::max(0, size.width() - m_first.width());
  const int dh = std::max(0, size.height() - m_first.height());
  const QRect& box = placed->m_first;
  const Follow& f = placed->m_follow;
  const int left = box.left() + Share(f.m_left, dw);
  const int top = box.top() + Share(f.m_top, dh);
  const int right = box.left() + box.width() + Share(f.m_right, dw);
  const int bottom = box.top() + box.height() + Share(f.m_bottom, dh);
  return {left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
}

void DesignLayout::addItem(QLayoutItem* item) {
  // Items come only through Place, which knows their boxes; an item handed
  // to the layout otherwise keeps its box at the first size.
  m_placed.push_back({item, item->geometry(), kStays});
}

QLayoutItem* DesignLayout::itemAt(int index) const {
  return index >= 0 && index < m_placed.size() ? m_placed[index].m_item : nullptr;
}

QLayoutItem* DesignLayout::takeAt(int index) {
  if (index < 0 || index >= m_placed.size()) return nullptr;
  QLayoutItem* item = m_placed[index].m_item;
  m_placed.removeAt(index);
  return item;
}

int DesignLayout::count() const {
  return static_cast<int>(m_placed.size());
}

QSize DesignLayout::sizeHint() const {
  return m_first;
}

QSize DesignLayout::minimumSize() const {
  return m_first;
}

void DesignLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  for (const Placed& placed : m_placed) {
    if (QWidget* control = placed.m_item->widget()) {
      control->setGeometry(BoxAt(control, rect.size()).translated(rect.topLeft()));
    }
  }
}

DesignLayout* MakeResizable(QWidget* window,
                            std::initializer_list<std::pair<QWidget*, Follow>> controls) {
  QWidget* area = window;
  if (auto* main = qobject_cast<QMainWindow*>(window)) area = main->centralWidget();
  const QSize windowSize = window->size();
  const QSize first = area->size();
  auto* layout = new DesignLayout(area);
  for (const auto& [control, follow] : controls) layout->Place(control, follow);
  for (QWidget* widget : {area, window}) {
    widget->setMinimumSize(widget == area ? first : windowSize);
    widget->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  }
  window->resize(windowSize);
  return layout;
}

}  // namespace tavlin
