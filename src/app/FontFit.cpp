// Fitting a window drawn for an 8 pt font to the font it gets: one factor from
// the font's metrics and the window's texts, then every placed box scaled.
#include "FontFit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <optional>

namespace tavlin {

namespace {

constexpr char kFactorProperty[] = "tavlinFitFactor";
constexpr char kReservedTextsProperty[] = "tavlinReservedTexts";
// Each edge of a scaled box is rounded on its own, which may take a pixel off
// the width (or height) between two edges.
constexpr int kRoundingSlack = 1;
// A line edit's cursor stands a pixel right of the last letter.
constexpr int kCursorWidth = 1;
// A factor computed as 1.25 may come out a hair above it; that is still 1.25.
constexpr double kFactorTolerance = 1e-9;

// QSpinBox::textFromValue is protected. A pointer to it taken through a class
// derived from QSpinBox reaches the spin box's own (virtual) version: the text
// it shows for a value, whatever the spin box makes of it.
struct SpinTextOf : QSpinBox {
  static QString Text(const QSpinBox& spin, int value) {
    QString (QSpinBox::*text)(int) const = &SpinTextOf::textFromValue;
    return spin.prefix() + (spin.*text)(value) + spin.suffix();
  }
};

// The windows place their controls on plain widgets, frames and group boxes;
// those are scaled inside too, and they do not hide what lies over them.
bool IsContainer(const QWidget* widget) {
  if (qobject_cast<const QGroupBox*>(widget)) return true;
  const QMetaObject* meta = widget->metaObject();
  if (meta == &QFrame::staticMetaObject) return true;
  return meta == &QWidget::staticMetaObject &&
         !widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty();
}

bool HasFixedSize(const QWidget* widget) {
  return widget->minimumSize() == widget->maximumSize();
}

// A picture of fixed pixel size (the bit view): it moves with the layout but
// keeps its size.
bool KeepsItsSize(const QWidget* widget) {
  return HasFixedSize(widget) && !IsContainer(widget);
}

// The controls a window or container placed itself. A main window's menu bar
// is Qt's; its central widget holds the controls.
QList<QWidget*> PlacedChildren(const QWidget* parent) {
  if (const auto* main = qobject_cast<const QMainWindow*>(parent)) {
    if (QWidget* central = main->centralWidget()) return {central};
    return {};
  }
  QList<QWidget*> placed;
  for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!child->isWindow()) placed << child;
  }
  return placed;
}

// Where a control draws its text (in its own coordinates, at its design
// geometry) and the texts it draws there.
struct TextPlace {
  QRect m_room;
  QStringList m_texts;
  // A group box's title: Qt sizes its strip, and the controls in the box may
  // reach into the strip below the letters.
  bool m_title = false;
};

QStyleOptionButton ButtonOption(const QAbstractButton* button) {
  QStyleOptionButton option;
  option.initFrom(button);
  option.text = button->text();
  option.icon = button->icon();
  option.iconSize = button->iconSize();
  if (const auto* push = qobject_cast<const QPushButton*>(button)) {
    if (push->autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
    if (push->isDefault()) option.features |= QStyleOptionButton::DefaultButton;
    if (push->isFlat()) option.features |= QStyleOptionButton::Flat;
  }
  return option;
}

std::optional<TextPlace> LabelPlace(const QLabel* label) {
  const bool rich = label->textFormat() == Qt::RichText ||
                    (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
  if (label->wordWrap() || rich) return std::nullopt;
  const int margin = label->margin();
  QRect room = label->contentsRect().adjusted(margin, margin, -margin, -margin);
  // A framed label without an indent of its own keeps half an "x" between
  // its frame and its text.
  int indent = label->indent();
  if (indent < 0 && label->frameWidth() > 0) {
    indent = label->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2 - margin;
  }
  if (indent > 0) {
    if (label->alignment() & Qt::AlignLeft) room.setLeft(room.left() + indent);
    if (label->alignment() & Qt::AlignRight) room.setRight(room.right() - indent);
  }
  return TextPlace{room, {label->text()}};
}

std::optional<TextPlace> ButtonPlace(const QAbstractButton* button) {
  if (button->text().isEmpty()) return std::nullopt;
  const QStyleOptionButton option = ButtonOption(button);
  QStyle::SubElement contents = QStyle::SE_PushButtonContents;
  if (qobject_cast<const QCheckBox*>(button)) contents = QStyle::SE_CheckBoxContents;
  if (qobject_cast<const QRadioButton*>(button)) contents = QStyle::SE_RadioButtonContents;
  return TextPlace{button->style()->subElementRect(contents, &option, button), {button->text()}};
}

std::optional<TextPlace> GroupBoxPlace(const QGroupBox* box) {
  if (box->title().isEmpty()) return std::nullopt;
  QStyleOptionGroupBox option;
  option.initFrom(box);
  option.text = box->title();
  option.textAlignment = box->alignment();
  option.lineWidth = 1;
  option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
  if (box->isCheckable()) option.subControls |= QStyle::SC_GroupBoxCheckBox;
  if (box->isFlat()) option.features |= QStyleOptionFrame::Flat;
  const QRect label =
      box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
  // The title starts where the style puts it and wants as much room again
  // before the box's right edge.
  const QRect room(label.left(), label.top(), box->width() - 2 * label.left(), label.height());
  return TextPlace{room, {box->title()}, true};
}

std::optional<TextPlace> ComboPlace(const QComboBox* combo) {
  QStyleOptionComboBox option;
  option.initFrom(combo);
  option.editable = combo->isEditable();
  option.frame = combo->hasFrame();
  option.subControls = QStyle::SC_All;
  const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                     QStyle::SC_ComboBoxEditField, combo);
  QStringList texts;
  for (int item = 0; item < combo->count(); ++item) texts << combo->itemText(item);
  return TextPlace{field.adjusted(kComboTextMargin, 0, -kComboTextMargin, 0), texts};
}

std::optional<TextPlace> SpinPlace(const QAbstractSpinBox* spin) {
  QStyleOptionSpinBox option;
  option.initFrom(spin);
  option.frame = spin->hasFrame();
  option.buttonSymbols = spin->buttonSymbols();
  option.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField;
  if (spin->buttonSymbols() != QAbstractSpinBox::NoButtons) {
    option.subControls |= QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
  }
  const QRect field =
      spin->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, spin);
  // Its present text, and the texts of both ends of its range.
  QStringList texts = {spin->text(), spin->specialValueText()};
  if (const auto* numbers = qobject_cast<const QSpinBox*>(spin)) {
    texts << SpinTextOf::Text(*numbers, numbers->minimum())
          << SpinTextOf::Text(*numbers, numbers->maximum());
  }
  return TextPlace{field.adjusted(kLineEditTextMargin, 0, -kLineEditTextMargin - kCursorWidth, 0),
                   texts};
}

std::optional<TextPlace> PlaceOfText(const QWidget* control) {
  std::optional<TextPlace> place;
  if (const auto* label = qobject_cast<const QLabel*>(control)) place = LabelPlace(label);
  if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
    place = ButtonPlace(button);
  }
  if (const auto* box = qobject_cast<const QGroupBox*>(control)) place = GroupBoxPlace(box);
  if (const auto* combo = qobject_cast<const QComboBox*>(control)) place = ComboPlace(combo);
  if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(control)) {
    place = SpinPlace(spin);
  }
  if (place) place->m_texts << control->property(kReservedTextsProperty).toStringList();
  return place;
}

// The left edge, in the parent's coordinates, of the nearest control stacked
// above `control` that covers the right part of `room` (a label whose text
// runs under the spin box placed after it), or -1.
int CoveringEdge(const QWidget* control, const QRect& room) {
  const QWidget* parent = control->parentWidget();
  const QRect text = room.translated(control->pos());
  int edge = -1;
  bool above = false;
  for (const QObject* sibling : parent->children()) {
    if (sibling == control) {
      above = true;
      continue;
    }
    const auto* widget = qobject_cast<const QWidget*>(sibling);
    if (!above || !widget || widget->isWindow() || !widget->isVisibleTo(parent) ||
        IsContainer(widget)) {
      continue;
    }
    const QRect box = widget->geometry();
    if (box.top() > text.bottom() || box.bottom() < text.top()) continue;
    if (box.left() > text.left() && box.left() <= text.right() && (edge < 0 || box.left() < edge)) {
      edge = box.left();
    }
  }
  return edge;
}

// The factor at which `control`'s texts fit. Its frame, indicator and margins
// keep their pixel size while its box scales, so the room for text grows
// faster than the box; a room cut short by a control over it grows with the
// distance to that control.
double ControlNeed(const QWidget* control) {
  const std::optional<TextPlace> place = PlaceOfText(control);
  if (!place) return 1.0;
  const QFontMetrics metrics(control->font());
  int textWidth = 0;
  int inkHeight = 0;
  for (const QString& text : place->m_texts) {
    if (text.isEmpty()) continue;
    textWidth = std::max(textWidth, metrics.horizontalAdvance(text));
    inkHeight = std::max(inkHeight, metrics.tightBoundingRect(text).height());
  }
  if (textWidth == 0) return 1.0;

  const QRect& room = place->m_room;
  const int leftIn = room.left();
  const int rightIn = control->width() - 1 - room.right();
  int span = control->width();
  int fixed = leftIn + rightIn;
  if (const int edge = place->m_title ? -1 : CoveringEdge(control, room); edge >= 0) {
    span = edge - control->x();
    fixed = leftIn;
  }
  double need = double(textWidth + fixed + kRoundingSlack) / std::max(span, 1);
  if (!place->m_title && control->height() > 0) {
    const int fixedHeight = control->height() - room.height();
    need = std::max(need, double(inkHeight + fixedHeight + kRoundingSlack) / control->height());
  }
  return need;
}

double ControlsNeed(const QWidget* parent) {
  double need = 1.0;
  for (const QWidget* child : PlacedChildren(parent)) {
    if (!child->isVisibleTo(parent->window())) continue;
    need = std::max(need, ControlNeed(child));
    if (IsContainer(child)) need = std::max(need, ControlsNeed(child));
  }
  return need;
}

// A title bar shows the title in a bold face beside its own icon and buttons.
double TitleNeed(const QWidget* window) {
  if (!window->isWindow() || window->windowTitle().isEmpty() || window->width() <= 0) return 1.0;
  QFont bold = window->font();
  bold.setBold(true);
  const int title = QFontMetrics(bold).horizontalAdvance(window->windowTitle());
  return double(title + kTitleBarRoom) / window->width();
}

void ScaleChildren(QWidget* parent, double factor) {
  // A layout places its children itself: only their fixed sizes scale.
  const bool laidOut = parent->layout() != nullptr;
  for (QWidget* child : PlacedChildren(parent)) {
    if (KeepsItsSize(child)) {
      if (!laidOut) child->move(FitPoint(child->pos(), factor));
    } else if (HasFixedSize(child)) {
      const QPoint place = FitPoint(child->pos(), factor);
      child->setFixedSize(FitSize(child->size(), factor));
      if (!laidOut) child->move(place);
    } else if (!laidOut) {
      child->setGeometry(FitRect(child->geometry(), factor));
    }
    if (IsContainer(child)) ScaleChildren(child, factor);
  }
}

}  // namespace

int FitLength(int design, double factor) {
  return static_cast<int>(std::floor(design * factor + 0.5));
}

QPoint FitPoint(const QPoint& design, double factor) {
  return {FitLength(design.x(), factor), FitLength(design.y(), factor)};
}

QSize FitSize(const QSize& design, double factor) {
  return {FitLength(design.width(), factor), FitLength(design.height(), factor)};
}

QRect FitRect(const QRect& design, double factor) {
  const QPoint topLeft = FitPoint(design.topLeft(), factor);
  const QPoint end = FitPoint(design.topLeft() + QPoint(design.width(), design.height()), factor);
  return {topLeft, QSize(end.x() - topLeft.x(), end.y() - topLeft.y())};
}

void ReserveTextRoom(QWidget* control, const QStringList& texts) {
  control->setProperty(kReservedTextsProperty, texts);
}

double NeededFactor(const QWidget* window) {
  const double line = double(QFontMetrics(window->font()).height()) / kDesignLineHeight;
  const double need = std::max({1.0, line, TitleNeed(window), ControlsNeed(window)});
  return std::ceil(need * kFitStepsPerUnit - kFactorTolerance) / kFitStepsPerUnit;
}

double FitToFont(QWidget* window) {
  const double factor = NeededFactor(window);
  window->setProperty(kFactorProperty, factor);
  if (auto* main = qobject_cast<QMainWindow*>(window)) {
    // The menu bar keeps its height: the window grows as its central widget.
    QWidget* central = main->centralWidget();
    const QSize before = central ? central->size() : QSize();
    ScaleChildren(window, factor);
    const QSize grown = window->size() + (central ? central->size() - before : QSize());
    if (HasFixedSize(window)) {
      window->setFixedSize(grown);
    } else {
      window->resize(grown);
    }
    return factor;
  }
  ScaleChildren(window, factor);
  const QSize size = FitSize(window->size(), factor);
  if (HasFixedSize(window)) {
    window->setFixedSize(size);
  } else {
    window->resize(size);
  }
  return factor;
}

double FitFactor(const QWidget* window) {
  const QVariant factor = window->property(kFactorProperty);
  return factor.isValid() ? factor.toDouble() : 1.0;
}

}  // namespace tavlin
