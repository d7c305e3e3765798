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
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_settings(settings) {
  setWindowTitle(QStringLiteral("Tavlin - Tuning"));
  setFixedSize(310, 227);

  Frame(this, QStringLiteral("Detection"), 17, 8, 277, 70);
  Text(this, QStringLiteral("Time Threshold"), 27, 28, 95, 20);
  m_forwardDetection =
      Spin(this, 107, 23, 30, 20, "forward-detection-start",
           QStringLiteral("Forward detection start: specifies how early detection should begin. "
                          "Used only with Wave-midpoint. 10 = early, 2 = late."));
  m_timeThreshold =
      Spin(this, 142, 23, 30, 20, "time-threshold",
           QStringLiteral("Time Threshold: specifies the maximum length in samples a "
                          "bit shape can be before Tavlin determines it has passed."));
  Text(this, QStringLiteral("Tolerance"), 188, 28, 55, 20);
  m_tolerance = Spin(this, 240, 23, 40, 20, "tolerance",
                     QStringLiteral("Tolerance for detecting a Bit has been recognised."));
  Text(this, QStringLiteral("Method"), 27, 55, 38, 20);
  m_detection = Combo(this, Names(kDetectionMethodNames), 85, 50, 88, 20);
  Text(this, QStringLiteral("Skip Time"), 188, 55, 55, 20);
  m_skipTime = Spin(this, 240, 50, 40, 20, "skip-time",
                    QStringLiteral("Number of Seconds to skip into Wave file before detection "
                                   "begins. Helps with Wavs that have pops/spikes at begining."));

  Frame(this, QStringLiteral("Recognition"), 17, 82, 277, 45);
  Text(this, QStringLiteral("Method"), 27, 104, 38, 20);
  m_recognition = Combo(this, Names(kRecognitionMethodNames), 85, 99, 88, 20);
  Text(this, QStringLiteral("DC Offset"), 188, 103, 55, 20);
  m_dcOffset = Spin(this, 240, 99, 40, 20, "dc-offset", QStringLiteral("Vary location of DC."));

  Frame(this, QStringLiteral("Volume"), 17, 131, 277, 50);
  m_auto = Button(this, QStringLiteral("&Auto"), 27, 151, 36, 20);
  m_auto->setCheckable(true);
  Text(this, QStringLiteral("-"), 115, 139, 10, 10);
  m_lower = Spin(this, 100, 151, 40, 20, "volume-lower", QString());
  Text(this, QStringLiteral("+"), 160, 139, 10, 10);
  m_upper = Spin(this, 148, 151, 40, 20, "volume-upper", QString());

  m_defaults = Button(this, QStringLiteral("&Defaults"), 15, 190, 80, 25);
  m_cancel = Button(this, QStringLiteral("&Cancel"), 105, 190, 80, 25);
  m_ok = Button(this, QStringLiteral("&OK"), 195, 190, 80, 25);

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
  m_auto->setChecked(m_settings.m_autoVolume);
  if (m_settings.m_autoVolume) {
    m_upper->ShowNotApplicable();
    m_lower->ShowNotApplicable();
    m_upper->setEnabled(false);
    m_lower->setEnabled(false);
  } else {
    ShowStoredVolume();
  }
  m_skipTime->SetPosition(Get(m_settings, "skip-time"));
  m_timeThreshold->SetPosition(Get(m_settings, "time-threshold"));
  m_forwardDetection->SetPosition(Get(m_settings, "forward-detection-start"));
  m_tolerance->SetPosition(Get(m_settings, "tolerance"));
  m_detection->setCurrentIndex(m_settings.m_detectionMethod - 1);
  m_recognition->setCurrentIndex(m_settings.m_recognitionMethod - 1);
  m_forwardDetection->setEnabled(m_settings.m_detectionMethod == kDetectionWaveMidpoint);
  m_dcOffset->SetPosition(Get(m_settings, "dc-offset"));
}

void TuningDialog::ShowStoredVolume() {
  m_upper->setEnabled(true);
  m_lower->setEnabled(true);
  m_upper->SetPosition(Get(m_settings, "volume-upper"));
  m_lower->SetPosition(Get(m_settings, "volume-lower"));
}

void TuningDialog::RestoreDefaults() {
  m_settings = TuningSettings{};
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
  m_forwardDetection->setEnabled(item == kDetectionWaveMidpoint - 1);
}

void TuningDialog::Store() {
  TuningSettings& s = m_settings;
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
    s.m_detectionMethod = static_cast<int8_t>(m_detection->currentIndex() + 1);
  }
  if (m_recognition->currentIndex() >= 0) {
    s.m_recognitionMethod = static_cast<int8_t>(m_recognition->currentIndex() + 1);
  }
  Set(s, "dc-offset", m_dcOffset);
}

}  // namespace tavlin
