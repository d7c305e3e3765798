#pragma once
// The "Tavlin - Tuning" dialog: the decoder's settings. The dialog works on a
// copy: "Defaults" shows the default settings, OK stores what the controls
// show, and Cancel, Escape and the close box leave the settings as they were.

#include <QDialog>
#include <QSpinBox>

#include "decode/TuningSettings.h"

class QComboBox;
class QPushButton;

namespace tavlin {

// A spin field whose text the dialog writes itself: the position less a fixed
// offset ("DC Offset" shows position - 128), or "NA" until the position is set
// again. The position stays the value.
class TuningSpinBox : public QSpinBox {
  Q_OBJECT

 public:
  explicit TuningSpinBox(int textOffset, QWidget* parent = nullptr);

  // Shows "NA"; the position is kept.
  void ShowNotApplicable();
  // Sets the position and shows it as text.
  void SetPosition(int position);

 protected:
  QString textFromValue(int value) const override;
  int valueFromText(const QString& text) const override;
  QValidator::State validate(QString& input, int& pos) const override;

 private:
  void RefreshText();

  int m_textOffset;
  bool m_notApplicable = false;
};

class TuningDialog : public QDialog {
  Q_OBJECT

 public:
  TuningDialog(TuningSettings& settings, QWidget* parent = nullptr);

  // Runs the dialog modally over `parent` until OK, Cancel or Escape.
  // True when it was closed with OK.
  static bool Run(TuningSettings& settings, QWidget* parent);

  QPushButton* AutoButton() const { return m_auto; }
  TuningSpinBox* UpperSpin() const { return m_upper; }
  TuningSpinBox* LowerSpin() const { return m_lower; }
  TuningSpinBox* SkipTimeSpin() const { return m_skipTime; }
  TuningSpinBox* TimeThresholdSpin() const { return m_timeThreshold; }
  TuningSpinBox* ForwardDetectionSpin() const { return m_forwardDetection; }
  TuningSpinBox* ToleranceSpin() const { return m_tolerance; }
  TuningSpinBox* DcOffsetSpin() const { return m_dcOffset; }
  QComboBox* DetectionCombo() const { return m_detection; }
  QComboBox* RecognitionCombo() const { return m_recognition; }
  QPushButton* DefaultsButton() const { return m_defaults; }
  QPushButton* CancelButton() const { return m_cancel; }
  QPushButton* OkButton() const { return m_ok; }

 private:
  void ShowSettings();
  void ShowStoredVolume();
  void RestoreDefaults();
  void AutoToggled(bool pressed);
  void DetectionChanged(int item);
  void Store();

  TuningSettings& m_settings;  // the session's, written by OK only
  TuningSettings m_shown;      // what the controls show
  QPushButton* m_auto;
  TuningSpinBox* m_upper;
  TuningSpinBox* m_lower;
  TuningSpinBox* m_skipTime;
  TuningSpinBox* m_timeThreshold;
  TuningSpinBox* m_forwardDetection;
  TuningSpinBox* m_tolerance;
  TuningSpinBox* m_dcOffset;
  QComboBox* m_detection;
  QComboBox* m_recognition;
  QPushButton* m_defaults;
  QPushButton* m_cancel;
  QPushButton* m_ok;
};

}  // namespace tavlin
