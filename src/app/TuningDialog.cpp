// The Tuning dialog: every control of the decoder's settings, with the texts
// the dialog writes itself into its spin fields.
#include "TuningDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <cmath>

#include "FontFit.h"
#include "WindowPlacement.h"

#include "decode/TuningFields.h"

namespace tavlin {

namespace {

const QString kNotApplicable = QStringLiteral("NA");
const QString kMethodTip = QStringLiteral("Select Method of Recognition.");

// A tuning field's value, and setting it, in the units its spin holds.
int Get(const TuningSettings& settings, std::string_view name) {
  return FindTuningField(name)->m_get(settings);
}
void Set(TuningSettings& settings, std::string_view name, const QSpinBox* spin) {
  FindTuningField(name)->m_set(settings, spin->value());
}

template <size_t N>
QStringList Names(const std::array<std::string_view, N>& names) {
  QStringList list;
  for (std::string_view name : names) list << QString::fromLatin1(name.data(), name.size());
  return list;
}

void Text(QWidget* parent, const QString& text, int x, int y, int w, int h) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(x, y, w, h);
}

void Frame(QWidget* parent, const QString& title, int x, int y, int w, int h) {
  auto* frame = new QGroupBox(title, parent);
  frame->setGeometry(x, y, w, h);
}

// A spin for the tuning field `name`, with the field's range and shown offset.
TuningSpinBox* Spin(QWidget* parent, int x, int y, int w, int h, std::string_view name,
                    const QString& tip) {
  const TuningField& field = *FindTuningField(name);
  auto* spin = new TuningSpinBox(field.m_shownOffset, parent);
  spin->setGeometry(x, y, w, h);
  spin->setRange(field.m_minimum, field.m_maximum);
  if (!tip.isEmpty()) spin->setToolTip(tip);
  return spin;
}

QComboBox* Combo(QWidget* parent, const QStringList& items, int x, int y, int w, int h) {
  auto* combo = new QComboBox(parent);
  combo->setGeometry(x, y, w, h);
  combo->addItems(items);
  combo->setToolTip(kMethodTip);
  return combo;
}

QPushButton* Button(QWidget* parent, const QString& text, int x, int y, int w, int h) {
  auto* button = new QPushButton(text, parent);
  button->setGeometry(x, y, w, h);
  button->setAutoDefault(false);  // Enter in a spin field does not close the dialog
  return button;
}

}  // namespace

// --- TuningSpinBox ---------------------------------------------------------

TuningSpinBox::TuningSpinBox(int textOffset, QWidget* parent)
    : QSpinBox(parent), m_textOffset(textOffset) {
  connect(this, &QSpinBox::valueChanged, this, [this] {
    if (m_notApplicable) {
      m_notApplicable = false;
      RefreshText();
    }
  });
}

void TuningSpinBox::ShowNotApplicable() {
  m_notApplicable = true;
  RefreshText();
}

void TuningSpinBox::SetPosition(int position) {
  m_notApplicable = false;
  if (position == value()) {
    RefreshText();
  } else {
    setValue(position);
  }
}

void TuningSpinBox::RefreshText() {
  lineEdit()->setText(textFromValue(value()));
}

QString TuningSpinBox::textFromValue(int value) const {
  if (m_notApplicable) return kNotApplicable;
  return QString::number(value - m_textOffset);
}

int TuningSpinBox::valueFromText(const QString& text) const {
  if (m_notApplicable && text == kNotApplicable) return value();
  bool ok = false;
  const int shown = text.trimmed().toInt(&ok);
  return ok ? shown + m_textOffset : value();
}

QValidator::State TuningSpinBox::validate(QString& input, int& pos) const {
  (void)pos;
  const QString text = input.trimmed();
  if (m_notApplicable && text == kNotApplicable) return QValidator::Acceptable;
  if (text.isEmpty() || text == QLatin1String("-") || text == QLatin1String("+")) {
    return QValidator::Intermediate;
  }
  bool ok = false;
  const int shown = text.toInt(&ok);
  if (!ok) return QValidator::Invalid;
  const int position = shown + m_textOffset;
  return position >= minimum() && position <= maximum() ? QValidator::Acceptable
                                                        : QValidator::Intermediate;
}

// --- TuningDialog ----------------------------------------------------------

TuningDialog::TuningDialog(TuningSettings& settings, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      m_settings(settings),
      m_shown(settings) {
  setWindowTitle(QStringLiteral("Tavlin - Tuning"));
  setFixedSize(310, 252);

  // Each label stands left of the control it names; the forward detection
  // start, which only Wave Midpoint uses, has a row of its own under the time
  // threshold.
  Frame(this, QStringLiteral("Detection"), 17, 8, 277, 95);
  Text(this, QStringLiteral("Time Threshold"), 27, 28, 78, 20);
  m_timeThreshold =
      Spin(this, 107, 23, 30, 20, "time-threshold",
           QStringLiteral("Time Threshold: specifies the maximum length in samples a "
                          "bit shape can be before Tavlin determines it has passed."));
  Text(this, QStringLiteral("Tolerance"), 188, 28, 50, 20);
  m_tolerance = Spin(this, 240, 23, 40, 20, "tolerance",
                     QStringLiteral("Tolerance for detecting a Bit has been recognised."));
  Text(this, QStringLiteral("Method"), 27, 55, 38, 20);
  m_detection = Combo(this, Names(kDetectionMethodNames), 85, 50, 88, 20);
  Text(this, QStringLiteral("Skip Time"), 188, 55, 50, 20);
  m_skipTime = Spin(this, 240, 50, 40, 20, "skip-time",
                    QStringLiteral("Number of Seconds to skip into Wave file before detection "
                                   "begins. Helps with Wavs that have pops/spikes at begining."));
  Text(this, QStringLiteral("Forward Start"), 27, 80, 78, 20);
  m_forwardDetection =
      Spin(this, 107, 75, 30, 20, "forward-detection-start",
           QStringLiteral("Forward detection start: specifies how early detection should begin. "
                          "Used only with Wave-midpoint. 10 = early, 2 = late."));

  Frame(this, QStringLiteral("Recognition"), 17, 107, 277, 45);
  Text(this, QStringLiteral("Method"), 27, 129, 38, 20);
  m_recognition = Combo(this, Names(kRecognitionMethodNames), 85, 124, 88, 20);
  Text(this, QStringLiteral("DC Offset"), 188, 128, 50, 20);
  m_dcOffset = Spin(this, 240, 124, 40, 20, "dc-offset", QStringLiteral("Vary location of DC."));

  Frame(this, QStringLiteral("Volume"), 17, 156, 277, 50);
  m_auto = Button(this, QStringLiteral("&Auto"), 27, 176, 36, 20);
  m_auto->setCheckable(true);
  m_auto->setToolTip(
      QStringLiteral("Measure the recording's peak and set the levels from it at every run."));
  Text(this, QStringLiteral("-"), 88, 176, 10, 20);
  m_lower = Spin(this, 100, 176, 40, 20, "volume-lower",
                 QStringLiteral("The level below the centre line, in hundredths, a swing must "
                                "reach to count."));
  Text(this, QStringLiteral("+"), 148, 176, 10, 20);
  m_upper = Spin(this, 160, 176, 40, 20, "volume-upper",
                 QStringLiteral("The level above the centre line, in hundredths, a swing must "
                                "reach to count."));

  m_defaults = Button(this, QStringLiteral("&Defaults"), 15, 215, 80, 25);
  m_defaults->setToolTip(
      QStringLiteral("Show the settings Tavlin starts with; OK keeps them, Cancel does not."));
  m_cancel = Button(this, QStringLiteral("&Cancel"), 105, 215, 80, 25);
  m_cancel->setToolTip(QStringLiteral("Close, leaving the settings as they were."));
  m_ok = Button(this, QStringLiteral("&OK"), 195, 215, 80, 25);
  m_ok->setToolTip(QStringLiteral("Keep the settings shown."));

  ShowSettings();

  connect(m_auto, &QPushButton::toggled, this, &TuningDialog::AutoToggled);
  connect(m_detection, &QComboBox::currentIndexChanged, this, &TuningDialog::DetectionChanged);
  connect(m_defaults, &QPushButton::clicked, this, &TuningDialog::RestoreDefaults);
  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(m_ok, &QPushButton::clicked, this, [this] {
    Store();
    accept();
  });
  FitToFont(this);
  // Small prompts keep their size; they are only kept on the screen.
  RememberPlacement(this, nullptr, QStringLiteral("tuning"));
}

bool TuningDialog::Run(TuningSettings& settings, QWidget* parent) {
  TuningDialog dialog(settings, parent);
  dialog.setWindowModality(Qt::ApplicationModal);
  if (QWidget* over = QApplication::activeWindow()) {
    dialog.move(over->geometry().center() - dialog.rect().center());
  }
  return dialog.exec() == QDialog::Accepted;
}

void TuningDialog::ShowSettings() {
  const QSignalBlocker autoBlocker(m_auto);
  const QSignalBlocker detectionBlocker(m_detection);
  m_auto->setChecked(m_shown.m_autoVolume);
  if (m_shown.m_autoVolume) {
    m_upper->ShowNotApplicable();
    m_lower->ShowNotApplicable();
    m_upper->setEnabled(false);
    m_lower->setEnabled(false);
  } else {
    ShowStoredVolume();
  }
  m_skipTime->SetPosition(Get(m_shown, "skip-time"));
  m_timeThreshold->SetPosition(Get(m_shown, "time-threshold"));
  m_forwardDetection->SetPosition(Get(m_shown, "forward-detection-start"));
  m_tolerance->SetPosition(Get(m_shown, "tolerance"));
  m_detection->setCurrentIndex(static_cast<int>(m_shown.m_detectionMethod) - 1);
  m_recognition->setCurrentIndex(static_cast<int>(m_shown.m_recognitionMethod) - 1);
  m_forwardDetection->setEnabled(m_shown.m_detectionMethod == DetectionMethod::WaveMidpoint);
  m_dcOffset->SetPosition(Get(m_shown, "dc-offset"));
}

void TuningDialog::ShowStoredVolume() {
  m_upper->setEnabled(true);
  m_lower->setEnabled(true);
  m_upper->SetPosition(Get(m_shown, "volume-upper"));
  m_lower->SetPosition(Get(m_shown, "volume-lower"));
}

void TuningDialog::RestoreDefaults() {
  m_shown = TuningSettings{};
  ShowSettings();
}

void TuningDialog::AutoToggled(bool pressed) {
  if (pressed) {
    // The texts stay as they are; OK stores the automatic levels anyway.
    m_upper->setEnabled(false);
    m_lower->setEnabled(false);
  } else {
    ShowStoredVolume();
  }
}

void TuningDialog::DetectionChanged(int item) {
  m_forwardDetection->setEnabled(item == static_cast<int>(DetectionMethod::WaveMidpoint) - 1);
}

void TuningDialog::Store() {
  TuningSettings& s = m_shown;
  s.m_autoVolume = m_auto->isChecked();
  if (s.m_autoVolume) {
    s.m_volumeUpper = kAutoVolumeUpper;
    s.m_volumeLower = kAutoVolumeLower;
  } else {
    Set(s, "volume-upper", m_upper);
    Set(s, "volume-lower", m_lower);
  }
  Set(s, "skip-time", m_skipTime);
  Set(s, "time-threshold", m_timeThreshold);
  Set(s, "forward-detection-start", m_forwardDetection);
  Set(s, "tolerance", m_tolerance);
  // A method outside the lists leaves the combo box empty; it is then kept.
  if (m_detection->currentIndex() >= 0) {
    s.m_detectionMethod = static_cast<DetectionMethod>(m_detection->currentIndex() + 1);
  }
  if (m_recognition->currentIndex() >= 0) {
    s.m_recognitionMethod = static_cast<RecognitionMethod>(m_recognition->currentIndex() + 1);
  }
  Set(s, "dc-offset", m_dcOffset);
  m_settings = s;
}

}  // namespace tavlin
