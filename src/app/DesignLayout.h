#pragma once
// A window drawn at pixel boxes, made resizable. The boxes the window placed
// (after FitToFont) are its first size and its smallest: at that size every
// control sits exactly where it was drawn. When the window grows, each edge
// of a control moves by a share of the growth: a log box whose right and
// bottom edges take all of it fills the new room, a button whose left and
// right edges take all of it keeps its size and stays by the window's right
// edge, a frame whose top takes a third moves down with the band above it.
// Controls not handed to the layout keep their boxes.

#include <QLayout>
#include <QList>
#include <QRect>
#include <QSize>

namespace tavlin {

// The share of the window's growth, 0 to 1, each edge of a control follows:
// left and right of the growth in width, top and bottom of the growth in height.
struct Follow {
  double m_left = 0;
  double m_top = 0;
  double m_right = 0;
  double m_bottom = 0;
};

// The common ones.
inline constexpr Follow kStays{};
inline constexpr Follow kGrows{0, 0, 1, 1};
inline constexpr Follow kWidens{0, 0, 1, 0};
inline constexpr Follow kKeepsRight{1, 0, 1, 0};
inline constexpr Follow kKeepsBottom{0, 1, 0, 1};
inline constexpr Follow kKeepsCorner{1, 1, 1, 1};
inline constexpr Follow kWidensAtBottom{0, 1, 1, 1};

class DesignLayout : public QLayout {
  Q_OBJECT

 public:
  // Takes `area`'s present size as the first size; `area` is a window or a
  // main window's central widget, its controls already fitted to the font.
  explicit DesignLayout(QWidget* area);
  ~DesignLayout() override;

  // `control`'s present box is its box at the first size.
  void Place(QWidget* control, Follow follow);
  // A control's box at the first size changes (a line that shows and hides).
  void SetFirstBox(QWidget* control, const QRect& box);
  void SetFirstSize(const QSize& size);
  QSize FirstSize() const { return m_first; }

  // The box `control` gets in an area of `size` (its first box when the size
  // is the first size or smaller).
  QRect BoxAt(const QWidget* control, const QSize& size) const;

  void addItem(QLayoutItem* item) override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  int count() const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  struct Placed {
    QLayoutItem* m_item;
    QRect m_first;
    Follow m_follow;
  };
  const Placed* Find(const QWidget* control) const;

  QSize m_first;
  QList<Placed> m_placed;
};

// Makes `window` resizable from its present (fitted) size on: a DesignLayout
// over it (a main window: over its central widget) holding `controls`. The
// window's present size becomes its minimum. Returns the layout.
DesignLayout* MakeResizable(QWidget* window,
                            std::initializer_list<std::pair<QWidget*, Follow>> controls);

}  // namespace tavlin
