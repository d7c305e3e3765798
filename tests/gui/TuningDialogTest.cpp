// The Tuning dialog driven offscreen: what it shows for given settings, and
// what OK, Cancel and Defaults leave in the settings.
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "FontFit.h"
#include "GuiTestSupport.h"
#include "TuningDialog.h"
#include "decode/TuningFields.h"

using namespace tavlin;

namespace {

struct SpinRow {
  const char* m_name;
  TuningSpinBox* m_spin;
  QString m_text;
  bool m_enabled;
  const char* m_field;  // the tuning field whose range the spin offers
};

void CheckSpins(const std::vector<SpinRow>& rows) {
  for (const SpinRow& row : rows) {
    QVERIFY2(row.m_spin->text() == row.m_text,
             qPrintable(QStringLiteral("%1 shows %2").arg(row.m_name, row.m_spin->text())));
    QVERIFY2(row.m_spin->isEnabled() == row.m_enabled, row.m_name);
    const TuningField* field = FindTuningField(row.m_field);
    QVERIFY(field != nullptr);
    QCOMPARE(row.m_spin->minimum(), field->m_minimum);
    QCOMPARE(row.m_spin->maximum(), field->m_maximum);
  }
}

// What the spins show with the start-up settings, and after "Defaults".
void CheckStartUpSpins(TuningDialog& dialog) {
  CheckSpins({
      {"+", dialog.UpperSpin(), "NA", false, "volume-upper"},
      {"-", dialog.LowerSpin(), "NA", false, "volume-lower"},
      {"Skip Time", dialog.SkipTimeSpin(), "4", true, "skip-time"},
      {"Time Threshold", dialog.TimeThresholdSpin(), "4", true, "time-threshold"},
      {"forward detection", dialog.ForwardDetectionSpin(), "6", true, "forward-detection-start"},
      {"Tolerance", dialog.ToleranceSpin(), "90", true, "tolerance"},
      {"DC Offset", dialog.DcOffsetSpin(), "0", true, "dc-offset"},
  });
}

void CheckSettings(const TuningSettings& actual, const TuningSettings& expected) {
  QCOMPARE(actual.m_autoVolume, expected.m_autoVolume);
  QCOMPARE(actual.m_volumeUpper, expected.m_volumeUpper);
  QCOMPARE(actual.m_volumeLower, expected.m_volumeLower);
  QCOMPARE(actual.m_skipTime, expected.m_skipTime);
  QCOMPARE(actual.m_timeThreshold, expected.m_timeThreshold);
  QCOMPARE(actual.m_forwardDetectionStart, expected.m_forwardDetectionStart);
  QCOMPARE(actual.m_tolerance, expected.m_tolerance);
  QCOMPARE(actual.m_detectionMethod, expected.m_detectionMethod);
  QCOMPARE(actual.m_recognitionMethod, expected.m_recognitionMethod);
  QCOMPARE(actual.m_dcOffset, expected.m_dcOffset);
}

// Settings far from the defaults in every field.
TuningSettings Tuned() {
  TuningSettings s;
  s.m_autoVolume = false;
  s.m_volumeUpper = 1.234f;
  s.m_volumeLower = -0.456f;
  s.m_skipTime = 0;
  s.m_timeThreshold = 12;
  s.m_forwardDetectionStart = 2;
  s.m_tolerance = 600;
  s.m_detectionMethod = DetectionMethod::Square;
  s.m_recognitionMethod = RecognitionMethod::Triangle2;
  s.m_dcOffset = 20;
  return s;
}

}  // namespace

class TuningDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void opensWithTheStartUpSettings() {
    TuningSettings settings;
    TuningDialog dialog(settings);
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Tavlin - Tuning"));
    QCOMPARE(dialog.size(), FitSize({310, 252}, FitFactor(&dialog)));
    QVERIFY(dialog.windowFlags() & Qt::WindowCloseButtonHint);  // it cancels
    QVERIFY(dialog.AutoButton()->isCheckable());
    QVERIFY(dialog.AutoButton()->isChecked());
    CheckStartUpSpins(dialog);
    QCOMPARE(dialog.DcOffsetSpin()->value(), 128);
    QCOMPARE(dialog.DetectionCombo()->currentText(), QStringLiteral("Wave Midpoint"));
    QCOMPARE(dialog.RecognitionCombo()->currentText(), QStringLiteral("Sine"));
    QCOMPARE(dialog.RecognitionCombo()->itemText(5), QStringLiteral("DC Offset"));
  }

  void opensWithTunedSettings() {
    TuningSettings settings = Tuned();
    TuningDialog dialog(settings);
    QVERIFY(!dialog.AutoButton()->isChecked());
    CheckSpins({
        {"+", dialog.UpperSpin(), "123", true, "volume-upper"},
        {"-", dialog.LowerSpin(), "46", true, "volume-lower"},  // the magnitude, rounded
        {"Skip Time", dialog.SkipTimeSpin(), "0", true, "skip-time"},
        {"Time Threshold", dialog.TimeThresholdSpin(), "12", true, "time-threshold"},
        {"forward detection", dialog.ForwardDetectionSpin(), "2", false,
         "forward-detection-start"},  // not midpoint
        {"Tolerance", dialog.ToleranceSpin(), "600", true, "tolerance"},
        {"DC Offset", dialog.DcOffsetSpin(), "-108", true, "dc-offset"},
    });
    QCOMPARE(dialog.DetectionCombo()->currentIndex(), 2);
    QCOMPARE(dialog.RecognitionCombo()->currentIndex(), 4);
  }

  void autoReleasedShowsTheStoredLevelsAndOkKeepsThem() {
    TuningSettings settings;
    for (int round = 0; round < 3; ++round) {  // 0.9 -> 90 -> 0.9 does not drift
      TuningDialog dialog(settings);
      dialog.show();
      if (dialog.AutoButton()->isChecked()) QTest::mouseClick(dialog.AutoButton(), Qt::LeftButton);
      QVERIFY(!dialog.AutoButton()->isChecked());
      QCOMPARE(dialog.UpperSpin()->text(), QStringLiteral("90"));
      QCOMPARE(dialog.LowerSpin()->text(), QStringLiteral("90"));
      QVERIFY(dialog.UpperSpin()->isEnabled());
      QVERIFY(dialog.LowerSpin()->isEnabled());
      QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
      QCOMPARE(dialog.result(), int(QDialog::Accepted));
      QVERIFY(!settings.m_autoVolume);
      QCOMPARE(settings.m_volumeUpper, 0.9f);
      QCOMPARE(settings.m_volumeLower, -0.9f);
    }
  }

  void autoPressedKeepsTheTextsAndStoresTheAutomaticLevels() {
    TuningSettings settings = Tuned();
    TuningDialog dialog(settings);
    dialog.show();
    dialog.UpperSpin()->setValue(250);
    QTest::mouseClick(dialog.AutoButton(), Qt::LeftButton);
    QVERIFY(dialog.AutoButton()->isChecked());
    CheckSpins({
        {"+", dialog.UpperSpin(), "250", false, "volume-upper"},
        {"-", dialog.LowerSpin(), "46", false, "volume-lower"},
    });
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    QVERIFY(settings.m_autoVolume);
    QCOMPARE(settings.m_volumeUpper, 0.9f);
    QCOMPARE(settings.m_volumeLower, -0.9f);
  }

  void manualLevelsAreStoredAsHundredths() {
    TuningSettings settings = Tuned();
    TuningDialog dialog(settings);
    dialog.show();
    dialog.UpperSpin()->setValue(150);
    dialog.LowerSpin()->setValue(0);
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    QCOMPARE(settings.m_volumeUpper, 1.5f);
    QCOMPARE(settings.m_volumeLower, 0.0f);
    QVERIFY(settings.m_volumeLower <= 0.0f);
  }

  // "Defaults" shows the start-up settings; OK keeps them, and Cancel, Escape
  // or the close box leave the settings as they were.
  void defaultsAreShownAndOnlyOkKeepsThem() {
    for (const test::DialogClose close : test::kEveryDialogClose) {
      TuningSettings settings = Tuned();
      TuningDialog dialog(settings);
      dialog.show();
      QVERIFY(QTest::qWaitForWindowExposed(&dialog));
      QTest::mouseClick(dialog.DefaultsButton(), Qt::LeftButton);
      CheckSettings(settings, Tuned());  // nothing changes before OK
      QVERIFY(dialog.AutoButton()->isChecked());
      CheckStartUpSpins(dialog);
      QCOMPARE(dialog.DetectionCombo()->currentIndex(), 4);
      QCOMPARE(dialog.RecognitionCombo()->currentIndex(), 1);
      test::CloseDialog(dialog, close, dialog.OkButton(), dialog.CancelButton());
      QVERIFY(!dialog.isVisible());
      CheckSettings(settings, close == test::DialogClose::Ok ? TuningSettings{} : Tuned());
    }
  }

  void cancelAndEscapeLeaveTheSettingsAlone() {
    for (const bool escape : {false, true}) {
      TuningSettings settings = Tuned();
      TuningDialog dialog(settings);
      dialog.show();
      QTest::mouseClick(dialog.AutoButton(), Qt::LeftButton);
      dialog.RecognitionCombo()->setCurrentIndex(0);
      dialog.DcOffsetSpin()->setValue(200);
      if (escape) {
        QTest::keyClick(&dialog, Qt::Key_Escape);
      } else {
        QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
      }
      QVERIFY(!dialog.isVisible());
      CheckSettings(settings, Tuned());
    }
  }

  void detectionMethodEnablesTheForwardDetectionSpin() {
    TuningSettings settings;
    TuningDialog dialog(settings);
    dialog.show();
    const struct {
      int m_item;
      bool m_enabled;
    } rows[] = {{0, false}, {4, true}, {1, false}, {2, false}, {3, false}, {4, true}};
    for (const auto& row : rows) {
      dialog.DetectionCombo()->setCurrentIndex(row.m_item);
      QVERIFY2(dialog.ForwardDetectionSpin()->isEnabled() == row.m_enabled,
               qPrintable(dialog.DetectionCombo()->currentText()));
    }
  }

  void dcOffsetShowsThePositionLess128() {
    TuningSettings settings;
    TuningDialog dialog(settings);
    dialog.show();
    const struct {
      int m_position;
      const char* m_text;
    } rows[] = {{20, "-108"}, {230, "102"}, {127, "-1"}, {128, "0"}};
    for (const auto& row : rows) {
      dialog.DcOffsetSpin()->setValue(row.m_position);
      QCOMPARE(dialog.DcOffsetSpin()->text(), QString::fromLatin1(row.m_text));
    }
    // A step from the keyboard moves the position; the text follows.
    dialog.DcOffsetSpin()->setFocus();
    QTest::keyClick(dialog.DcOffsetSpin(), Qt::Key_Down);
    QCOMPARE(dialog.DcOffsetSpin()->value(), 127);
    QCOMPARE(dialog.DcOffsetSpin()->text(), QStringLiteral("-1"));
    // Typed text is read as the shift, too.
    dialog.DcOffsetSpin()->selectAll();
    QTest::keyClicks(dialog.DcOffsetSpin(), QStringLiteral("-50"));
    QCOMPARE(dialog.DcOffsetSpin()->value(), 78);
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    QCOMPARE(settings.m_dcOffset, int16_t{78});
  }

  void okStoresEveryControl() {
    TuningSettings settings;
    TuningDialog dialog(settings);
    dialog.show();
    dialog.RecognitionCombo()->setCurrentIndex(5);  // "DC Offset"
    dialog.DetectionCombo()->setCurrentIndex(3);    // "Triangle"
    dialog.SkipTimeSpin()->setValue(0);
    dialog.TimeThresholdSpin()->setValue(9);
    dialog.ForwardDetectionSpin()->setValue(14);
    dialog.ToleranceSpin()->setValue(40);
    dialog.DcOffsetSpin()->setValue(230);
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    TuningSettings expected;
    expected.m_recognitionMethod = RecognitionMethod::DcOffset;  // 6
    expected.m_detectionMethod = DetectionMethod::Triangle;
    expected.m_skipTime = 0;
    expected.m_timeThreshold = 9;
    expected.m_forwardDetectionStart = 14;
    expected.m_tolerance = 40;
    expected.m_dcOffset = 230;
    CheckSettings(settings, expected);
  }

  void tuningMenuItemRunsItModalOverTheMainWindow() {
    test::MainWindowFixture fixture;
    fixture.Show();
    fixture.GetSession().m_settings = Tuned();
    QAction* item = test::FindMenuItem(fixture.Window().menuBar(), QStringLiteral("Project"),
                                       QStringLiteral("Tuning"));
    QVERIFY(item);
    bool modalOverMain = false;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<TuningDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog);
      modalOverMain = dialog->windowModality() == Qt::ApplicationModal &&
                      dialog->parentWidget() == &fixture.Window();
      QTest::mouseClick(dialog->DefaultsButton(), Qt::LeftButton);
      QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
    });
    item->trigger();  // returns when the dialog has closed
    QVERIFY(modalOverMain);
    // Defaults then Cancel: the session and the stored settings as they were.
    CheckSettings(fixture.GetSession().m_settings, Tuned());
    Preferences reopened(fixture.m_ownProfile.Path());
    TuningSettings fresh;
    reopened.LoadTuning(fresh);
    CheckSettings(fresh, TuningSettings{});  // nothing was ever stored
  }
};

QTEST_MAIN(TuningDialogTest)
#include "TuningDialogTest.moc"
