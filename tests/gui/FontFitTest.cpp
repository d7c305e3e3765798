// Every window fitted to the font it gets, read off the screen offscreen: with
// a wide font no text is cut off, each box is its design box times the
// window's factor, a tiny font leaves the design as it was drawn, and a larger
// font asks for a larger factor.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOption>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <functional>
#include <memory>
#include <vector>

#include "BitRecognitionWindow.h"
#include "DebugWindow.h"
#include "FileTypeWindow.h"
#include "FontFit.h"
#include "GuiTestSupport.h"
#include "ListingWindow.h"
#include "OptionsDialog.h"
#include "Preferences.h"
#include "ProgressWindow.h"
#include "StatusWindow.h"
#include "TuningDialog.h"
#include "core/Host.h"
#include "debug/RecordRepair.h"
#include "decode/WavReader.h"
#include "session/OpenCommand.h"
#include "session/Session.h"
#include "synth/SaveWav.h"

using namespace tavlin;

namespace {

// A window opened for a test: the widget whose size was drawn as
// `m_designSize` (the window, or a main window's client area), and a few of
// its controls with the boxes they were drawn at.
struct Opened {
  std::unique_ptr<QWidget> m_window;
  QWidget* m_sized = nullptr;
  QSize m_designSize;
  std::vector<std::pair<QWidget*, QRect>> m_boxes;
  // Pictures of fixed size: their place scales, their size stays.
  std::vector<std::pair<QWidget*, QRect>> m_pictures{};
  // No title fits a title bar as narrow as this window: it is always widened.
  bool m_narrow = false;
};

// What the windows need to open; it outlives them.
struct Context {
  std::unique_ptr<Session> m_session = CreateSession();
  test::ScriptedDialogs m_dialogs;
  test::ProfileFile m_profile;  // a fresh one: nothing remembered
  Preferences m_preferences{m_profile.Path()};
  Host m_host;
  TuningSettings m_tuning;
  WavReader m_wav;
  QString m_wavPath;
};

constexpr int kRecord = 2;

// The widgets' own style options, as they paint with them: initStyleOption is
// protected, but a pointer to it taken through a derived class calls it.
template <typename Widget, typename Option>
Option StyleOptionOf(const Widget& widget) {
  struct Peek : Widget {
    static void Init(const Widget& w, Option* option) {
      void (Widget::*init)(Option*) const = &Peek::initStyleOption;
      (w.*init)(option);
    }
  };
  Option option;
  Peek::Init(widget, &option);
  return option;
}

const std::vector<std::pair<const char*, std::function<Opened(Context&)>>>& Windows() {
  static const std::vector<std::pair<const char*, std::function<Opened(Context&)>>> windows = {
      {"main",
       [](Context& c) {
         auto window = std::make_unique<MainWindow>(*c.m_session, c.m_dialogs, c.m_preferences);
         MainWindow& w = *window;
         return Opened{std::move(window),
                       w.ClientArea(),
                       {345, 340},
                       {{w.WavNameField(), {20, 45, 115, 20}},
                        {w.StartButton(), {25, 148, 85, 25}},
                        {w.MonitorBox(), {25, 248, 55, 20}},
                        {w.LogBox(), {125, 143, 200, 142}},
                        {w.ViewButton(), {273, 93, 21, 21}}}};
       }},
      {"tuning",
       [](Context& c) {
         auto window = std::make_unique<TuningDialog>(c.m_tuning);
         TuningDialog& w = *window;
         return Opened{std::move(window),
                       &w,
                       {310, 252},
                       {{w.ForwardDetectionSpin(), {107, 75, 30, 20}},
                        {w.TimeThresholdSpin(), {107, 23, 30, 20}},
                        {w.DetectionCombo(), {85, 50, 88, 20}},
                        {w.DcOffsetSpin(), {240, 124, 40, 20}},
                        {w.AutoButton(), {27, 176, 36, 20}},
                        {w.OkButton(), {195, 215, 80, 25}}}};
       }},
      {"options",
       [](Context& c) {
         auto window = std::make_unique<OptionsDialog>(*c.m_session, c.m_host);
         OptionsDialog& w = *window;
         return Opened{std::move(window),
                       &w,
                       {288, 227},
                       {{w.ShowRecordsBox(), {35, 37, 150, 20}},
                        {w.ClearDebuggerButton(), {35, 116, 100, 25}},
                        {w.CancelButton(), {105, 190, 80, 25}}}};
       }},
      {"debug",
       [](Context& c) {
         auto window = std::make_unique<DebugWindow>(*c.m_session, c.m_host, c.m_dialogs, false);
         DebugWindow& w = *window;
         return Opened{std::move(window),
                       &w,
                       {384, 390},
                       {{w.RecordList(), {10, 60, 290, 320}},
                        {w.CountField(), {10, 30, 50, 20}},
                        {w.SecondHeaderCount(), {180, 30, 35, 20}},
                        {w.StoreButton(), {310, 350, 65, 30}}}};
       }},
      {"bit recognition",
       [](Context& c) {
         if (!test::StartBitRecognition(*c.m_session, c.m_host, c.m_wav, c.m_wavPath.toStdString(),
                                        kRecord)) {
           return Opened{};
         }
         auto window = std::make_unique<BitRecognitionWindow>(*c.m_session, c.m_wav);
         BitRecognitionWindow& w = *window;
         // At the last bit the position text is at its longest.
         w.BitSlider()->setValue(w.BitSlider()->maximum());
         return Opened{std::move(window),
                       &w,
                       {470, 342},
                       {{w.BitSlider(), {10, 265, 380, 16}},
                        {w.AllBox(), {415, 210, 37, 22}},
                        {w.FindEndBox(), {315, 310, 60, 22}},
                        {w.PositionText(), {10, 290, 170, 18}},
                        {w.View(), {12, 4, 376, 256}}}};
       }},
      {"status",
       [](Context&) {
         auto window = std::make_unique<StatusWindow>();
         StatusWindow& w = *window;
         return Opened{std::move(window),
                       &w,
                       {168, 150},
                       {{w.FileSizeField(), {75, 15, 75, 20}},
                        {w.ByteValueField(), {120, 90, 30, 20}},
                        {w.RecordCountField(), {125, 115, 25, 20}}}};
       }},
      {"file type",
       [](Context&) {
         auto window = std::make_unique<FileTypeWindow>();
         FileTypeWindow& w = *window;
         return Opened{std::move(window),
                       &w,
                       {172, 120},
                       {{w.FiadButton(), {40, 25, 95, 25}},
                        {w.WavButton(), {40, 50, 95, 25}},
                        {w.OkButton(), {50, 85, 75, 25}}}};
       }},
      {"progress",
       [](Context&) {
         auto window = std::make_unique<ProgressWindow>(QStringLiteral("Saving Wav"), 100);
         ProgressWindow& w = *window;
         return Opened{std::move(window),
                       &w,
                       {260, 70},
                       {{w.FileLabel(), {60, 5, 190, 15}},
                        {w.Bar(), {10, 22, 240, 20}},
                        {w.TimeLeftLabel(), {10, 48, 150, 18}}}};
       }},
      {"cancellable progress",
       [](Context&) {
         auto window = std::make_unique<ProgressWindow>(
             QString::fromLatin1(kConvertingTitle.data(), qsizetype(kConvertingTitle.size())), 100,
             nullptr, true);
         ProgressWindow& w = *window;
         return Opened{std::move(window),
                       &w,
                       {260, 80},
                       {{w.Bar(), {10, 22, 240, 20}},
                        {w.TimeLeftLabel(), {10, 48, 150, 18}},
                        {w.CancelButton(), {170, 48, 80, 25}}}};
       }},
      {"listing",
       [](Context& c) {
         auto window = std::make_unique<ListingWindow>(*c.m_session);
         ListingWindow& w = *window;
         return Opened{std::move(window),
                       &w,
                       {502, 604},
                       {{w.HeaderBox(), {10, 10, 400, 72}},
                        {w.RawDataButton(), {420, 10, 75, 25}},
                        {w.ListingBox(), {10, 90, 480, 500}}}};
       }},
  };
  return windows;
}

// A text as it stands on the screen: where it is drawn, the room it is
// drawn into, and the text.
struct ShownText {
  const QWidget* m_control;
  QRect m_room;  // in the control's coordinates
  Qt::Alignment m_alignment;
  QString m_text;
};

QRect Inset(const QRect& room, int margin) {
  return room.adjusted(margin, 0, -margin, 0);
}

// Every text the window shows in its labels, buttons, check and radio boxes,
// group box titles, combo boxes and spin boxes; a spin box also at both ends
// of its range, a combo box with each of its items.
std::vector<ShownText> ShownTexts(QWidget* window) {
  std::vector<ShownText> shown;
  const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter;
  for (QWidget* control : window->findChildren<QWidget*>()) {
    if (control->window() != window || !control->isVisible()) continue;
    if (auto* label = qobject_cast<QLabel*>(control)) {
      if (label->textFormat() == Qt::RichText || label->text().isEmpty()) continue;
      const int margin = label->margin();
      shown.push_back({label, label->contentsRect().adjusted(margin, margin, -margin, -margin),
                       label->alignment(), label->text()});
    } else if (auto* check = qobject_cast<QCheckBox*>(control)) {
      const auto option = StyleOptionOf<QCheckBox, QStyleOptionButton>(*check);
      shown.push_back({check,
                       check->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, check),
                       left, check->text()});
    } else if (auto* radio = qobject_cast<QRadioButton*>(control)) {
      const auto option = StyleOptionOf<QRadioButton, QStyleOptionButton>(*radio);
      shown.push_back(
          {radio, radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio),
           left, radio->text()});
    } else if (auto* button = qobject_cast<QPushButton*>(control)) {
      if (button->text().isEmpty()) continue;
      const auto option = StyleOptionOf<QPushButton, QStyleOptionButton>(*button);
      shown.push_back(
          {button, button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button),
           Qt::AlignCenter, button->text()});
    } else if (auto* box = qobject_cast<QGroupBox*>(control)) {
      const auto option = StyleOptionOf<QGroupBox, QStyleOptionGroupBox>(*box);
      const QRect label =
          box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
      // The title is drawn from the label's left edge; the box clips it.
      shown.push_back(
          {box, QRect(label.left(), label.top(), box->width() - label.left(), label.height()), left,
           box->title()});
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
      const auto option = StyleOptionOf<QComboBox, QStyleOptionComboBox>(*combo);
      const QRect field = Inset(combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                               QStyle::SC_ComboBoxEditField, combo),
                                kComboTextMargin);
      for (int item = 0; item < combo->count(); ++item) {
        shown.push_back({combo, field, left, combo->itemText(item)});
      }
    } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
      const QLineEdit* edit = spin->findChild<QLineEdit*>();
      const QRect field = Inset(edit->geometry(), kLineEditTextMargin);
      const QSignalBlocker blocker(spin);
      const int value = spin->value();
      const QString text = spin->text();
      for (const int end : {spin->minimum(), spin->maximum()}) {
        spin->setValue(end);
        shown.push_back({spin, field, spin->alignment(), spin->text()});
      }
      spin->setValue(value);
      shown.push_back({spin, field, spin->alignment(), text});
    }
  }
  return shown;
}

// The first control stacked above `control` (a later sibling that is not a
// transparent container) that covers `area` of the parent, or null.
const QWidget* CoveredBy(const QWidget* control, const QRect& area) {
  bool above = false;
  for (const QObject* sibling : control->parentWidget()->children()) {
    above = above || sibling == control;
    const auto* widget = qobject_cast<const QWidget*>(sibling);
    if (!above || widget == control || !widget || !widget->isVisible() || widget->isWindow() ||
        qobject_cast<const QGroupBox*>(widget) ||
        widget->metaObject() == &QFrame::staticMetaObject) {
      continue;
    }
    if (widget->geometry().intersects(area)) return widget;
  }
  return nullptr;
}

// Why `text` is cut off on the screen, or empty when it shows whole: its
// letters must fit its room and no control may lie over them.
QString Clipped(const ShownText& text) {
  const QFontMetrics metrics(text.m_control->font());
  const QSize size(metrics.horizontalAdvance(text.m_text),
                   metrics.tightBoundingRect(text.m_text).height());
  const QString what =
      QStringLiteral("%1 \"%2\" (%3 x %4 in %5 x %6)")
          .arg(QString::fromLatin1(text.m_control->metaObject()->className()), text.m_text)
          .arg(size.width())
          .arg(size.height())
          .arg(text.m_room.width())
          .arg(text.m_room.height());
  if (size.width() > text.m_room.width()) return what + QStringLiteral(" is too wide");
  if (!qobject_cast<const QGroupBox*>(text.m_control) && size.height() > text.m_room.height()) {
    return what + QStringLiteral(" is too high");
  }
  const QRect drawn = QStyle::alignedRect(Qt::LeftToRight, text.m_alignment, size, text.m_room);
  if (const QWidget* over = CoveredBy(text.m_control, drawn.translated(text.m_control->pos()))) {
    return what + QStringLiteral(" lies under a ") +
           QString::fromLatin1(over->metaObject()->className());
  }
  return {};
}

}  // namespace

class FontFitTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    m_defaultFont = QApplication::font();
    QVERIFY(m_dir.isValid());
    const Fiad slot = ProgramFiad("", test::RecordImage(3, [](int i) { return i & 0xFF; }));
    QByteArray wav;
    QVERIFY(StreamWav(TuningSettings{}, slot, [&wav](std::span<const uint8_t> bytes) {
      wav.append(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    }));
    m_context.m_wavPath = m_dir.filePath("tape.wav");
    QVERIFY(test::WriteBytes(m_context.m_wavPath, wav));
  }
  void cleanup() { QApplication::setFont(m_defaultFont); }

  // Each edge is scaled and rounded on its own (halves up): boxes that touch
  // in the design still touch, though their widths may round apart.
  void boxesScaleEdgeByEdge() {
    const struct {
      QRect m_design;
      double m_factor;
      QRect m_fitted;
    } cases[] = {
        {{10, 5, 135, 95}, 1.0, {10, 5, 135, 95}},
        {{0, 0, 3, 1}, 1.5, {0, 0, 5, 2}},
        {{3, 0, 3, 1}, 1.5, {5, 0, 4, 2}},  // touches the one above
        {{107, 23, 30, 20}, 1.375, {147, 32, 41, 27}},
        {{142, 23, 30, 20}, 1.375, {195, 32, 42, 27}},
        {{273, 24, 21, 21}, 1.1875, {324, 29, 25, 24}},
    };
    for (const auto& c : cases) {
      QCOMPARE(FitRect(c.m_design, c.m_factor), c.m_fitted);
      QCOMPARE(FitPoint(c.m_design.topLeft(), c.m_factor), c.m_fitted.topLeft());
    }
    QCOMPARE(FitSize({345, 340}, 1.25), QSize(431, 425));
    QCOMPARE(FitLength(174, 1.1875), 207);
  }

  // A reader of the screen sees every text whole, and the window's title
  // finds room in a title bar.
  void noTextIsCutOff_data() { Fonts(); }
  void noTextIsCutOff() {
    QFETCH(QFont, font);
    QApplication::setFont(font);
    QStringList clipped;
    for (const auto& [name, open] : Windows()) {
      Opened opened = open(m_context);
      QVERIFY2(opened.m_window, name);
      QWidget& window = *opened.m_window;
      window.show();
      QVERIFY(QTest::qWaitForWindowExposed(&window));
      const std::vector<ShownText> texts = ShownTexts(&window);
      QVERIFY2(!texts.empty(), name);
      for (const ShownText& text : texts) {
        if (const QString why = Clipped(text); !why.isEmpty()) clipped << name + (": " + why);
      }
      QFont bold = window.font();
      bold.setBold(true);
      const int title = QFontMetrics(bold).horizontalAdvance(window.windowTitle());
      if (title + kTitleBarRoom > window.width()) {
        clipped << QStringLiteral("%1: the title bar (%2 + %3 in %4)")
                       .arg(name)
                       .arg(title)
                       .arg(kTitleBarRoom)
                       .arg(window.width());
      }
    }
    for (const QString& line : clipped) qWarning("%s", qPrintable(line));
    QVERIFY2(clipped.isEmpty(), "texts are cut off");
  }

  // Every box is its design box times the window's factor, the window's size
  // too, whatever the font.
  void boxesAreTheDesignTimesTheFactor_data() { Fonts(); }
  void boxesAreTheDesignTimesTheFactor() {
    QFETCH(QFont, font);
    QApplication::setFont(font);
    for (const auto& [name, open] : Windows()) {
      Opened opened = open(m_context);
      QVERIFY2(opened.m_window, name);
      const double factor = FitFactor(opened.m_window.get());
      QVERIFY2(factor >= 1.0, name);
      QCOMPARE(std::fmod(factor * kFitStepsPerUnit, 1.0), 0.0);
      QCOMPARE(opened.m_sized->size(), FitSize(opened.m_designSize, factor));
      // The fitted size is the smallest a window takes (a small prompt's only one).
      QVERIFY2(opened.m_sized->minimumSize() == opened.m_sized->size(), name);
      for (const auto& [control, design] : opened.m_boxes) {
        QVERIFY2(
            control->geometry() == FitRect(design, factor),
            qPrintable(QStringLiteral("%1: %2").arg(name, control->metaObject()->className())));
      }
      for (const auto& [picture, design] : opened.m_pictures) {
        QCOMPARE(picture->geometry(), QRect(FitPoint(design.topLeft(), factor), design.size()));
      }
    }
  }

  // With letters a few pixels high every text fits the boxes as drawn: the
  // factor is 1 and every box the design one. A window narrower than any
  // title bar is widened all the same.
  void aTinyFontKeepsTheDesign() {
    QFont tiny(QStringLiteral("DejaVu Sans"));
    tiny.setPixelSize(3);
    QApplication::setFont(tiny);
    for (const auto& [name, open] : Windows()) {
      Opened opened = open(m_context);
      QVERIFY2(opened.m_window, name);
      const double factor = FitFactor(opened.m_window.get());
      if (opened.m_narrow) {
        QVERIFY2(factor > 1.0, name);
        continue;
      }
      QVERIFY2(factor == 1.0, qPrintable(QStringLiteral("%1: %2").arg(name).arg(factor)));
      QCOMPARE(opened.m_sized->size(), opened.m_designSize);
      for (const auto& [control, design] : opened.m_boxes) QCOMPARE(control->geometry(), design);
      for (const auto& [picture, design] : opened.m_pictures) QCOMPARE(picture->geometry(), design);
    }
  }

  // A larger font asks every window for a larger factor.
  void theFactorGrowsWithTheFont() {
    std::vector<double> small;
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 8));
    for (const auto& [name, open] : Windows())
      small.push_back(FitFactor(open(m_context).m_window.get()));
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    size_t k = 0;
    for (const auto& [name, open] : Windows()) {
      const double large = FitFactor(open(m_context).m_window.get());
      QVERIFY2(
          large > small[k],
          qPrintable(
              QStringLiteral("%1: %2 at 10 pt, %3 at 8 pt").arg(name).arg(large).arg(small[k])));
      ++k;
    }
  }

 private:
  void Fonts() {
    QTest::addColumn<QFont>("font");
    QTest::newRow("default") << QFont();
    QTest::newRow("DejaVu Sans 8") << QFont(QStringLiteral("DejaVu Sans"), 8);
    QTest::newRow("DejaVu Sans 10") << QFont(QStringLiteral("DejaVu Sans"), 10);
    QTest::newRow("DejaVu Sans 14") << QFont(QStringLiteral("DejaVu Sans"), 14);
  }

  QFont m_defaultFont;
  QTemporaryDir m_dir;
  Context m_context;
};

QTEST_MAIN(FontFitTest)
#include "FontFitTest.moc"
