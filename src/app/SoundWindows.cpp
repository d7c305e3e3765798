#include "SoundWindows.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "Dialogs.h"
#include "core/Host.h"
#include "device/LiveCapture.h"
#include "device/SoundDevice.h"
#include "device/TapePlayer.h"
#include "session/CaptureCommand.h"
#include "session/Conversion.h"
#include "session/PlayCommand.h"
#include "session/RecoverCommand.h"
#include "session/Session.h"

namespace tavlin {

namespace {

constexpr int kTickMs = 50;
constexpr int kMapEveryTicks = 20;  // the tape map is drawn again once a second
constexpr int kMeterFloorDb = -60;

QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

// "Monitor of Null Output (48000 Hz, 2 channels)", the name kept as the data.
void FillDevices(QComboBox* box, const std::vector<DeviceInfo>& devices) {
  box->clear();
  for (const DeviceInfo& device : devices) {
    const QString name = ToDisplay(device.m_description);
    const int channels = device.m_format.m_channels;
    box->addItem(device.m_format.m_rate <= 0
                     ? name
                     : QStringLiteral("%1 (%2 Hz, %3)")
                           .arg(name)
                           .arg(device.m_format.m_rate)
                           .arg(channels == 1 ? QStringLiteral("mono")
                                              : QStringLiteral("%1 channels").arg(channels)),
                 ToDisplay(device.m_name));
    if (device.m_default) box->setCurrentIndex(box->count() - 1);
  }
}

std::string DeviceOf(const QComboBox* box) {
  return box->currentIndex() < 0 ? std::string() : box->currentData().toString().toStdString();
}

// The level as a bar from -60 dB to 0 dB, and its hint in words under it.
void MakeMeter(QWidget* parent, QProgressBar*& bar, QLabel*& hint) {
  bar = new QProgressBar(parent);
  bar->setRange(kMeterFloorDb, 0);
  bar->setValue(kMeterFloorDb);
  bar->setFormat(QStringLiteral("%v dB"));
  hint = new QLabel(parent);
  hint->setWordWrap(true);
}

void ShowLevel(QProgressBar* bar, QLabel* hint, const LevelReading& reading) {
  bar->setValue(std::clamp(static_cast<int>(std::lround(reading.m_peakDb)), kMeterFloorDb, 0));
  // The hint in the colour of its urgency: red for clipping, amber too quiet.
  const char* colour = reading.m_hint == LevelHint::Clipping   ? "#b00000"
                       : reading.m_hint == LevelHint::TooQuiet ? "#9a6700"
                       : reading.m_hint == LevelHint::Good     ? "#1a7f37"
                                                               : "palette(text)";
  hint->setText(QStringLiteral("<span style=\"color:%1\">%2</span>")
                    .arg(QString::fromLatin1(colour), Text(LevelHintText(reading.m_hint))));
}

}  // namespace

CaptureWindow::CaptureWindow(Session& session, Host& host, SoundConnector connector, Hooks hooks,
                             QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_session(session),
      m_host(host),
      m_connect(std::move(connector)),
      m_hooks(std::move(hooks)) {
  setWindowTitle(Text(kCaptureTitle));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  auto* deviceRow = new QHBoxLayout;
  m_device = new QComboBox(this);
  m_device->setMinimumContentsLength(28);
  m_refresh = new QPushButton(QStringLiteral("Re&fresh"), this);
  deviceRow->addWidget(m_device, 1);
  deviceRow->addWidget(m_refresh);
  auto* deviceLabel = new QLabel(QStringLiteral("&Input:"), this);
  deviceLabel->setBuddy(m_device);
  form->addRow(deviceLabel, deviceRow);
  MakeMeter(this, m_level, m_hint);
  form->addRow(QStringLiteral("Level:"), m_level);
  form->addRow(QString(), m_hint);
  m_master = new QLineEdit(this);
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
  m_master->setText(QDir(folder.isEmpty() ? QDir::homePath() : folder)
                        .filePath(QDateTime::currentDateTime().toString(
                            QStringLiteral("'capture-'yyyyMMdd-HHmmss'.flac'"))));
  form->addRow(QStringLiteral("&Master:"), m_master);
  m_silence = new QSpinBox(this);
  m_silence->setRange(0, 600);
  m_silence->setValue(static_cast<int>(kDefaultSilenceSeconds));
  m_silence->setSuffix(QStringLiteral(" s"));
  m_silence->setSpecialValueText(QStringLiteral("never"));
  form->addRow(QStringLiteral("Stop after &silence:"), m_silence);
  layout->addLayout(form);
  auto* explanation = new QLabel(
      QStringLiteral("Everything the input sends is kept in the master (FLAC), and Recover "
                     "reads it as the tape plays: files join the FIAD list as they end. "
                     "The capture stops by hand, or after the silence that follows the last "
                     "file."),
      this);
  explanation->setWordWrap(true);
  layout->addWidget(explanation);
  m_status = new QLabel(QStringLiteral("Ready."), this);
  m_status->setWordWrap(true);
  layout->addWidget(m_status);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  m_record = new QPushButton(QStringLiteral("&Record"), this);
  m_record->setDefault(true);
  buttons->addWidget(m_record);
  layout->addLayout(buttons);

  connect(m_refresh, &QPushButton::clicked, this, &CaptureWindow::RefreshDevices);
  connect(m_record, &QPushButton::clicked, this, &CaptureWindow::ToggleRecord);
  connect(m_device, &QComboBox::currentIndexChanged, this, [this] {
    if (!m_run) OpenMonitor();
  });
  connect(&m_timer, &QTimer::timeout, this, &CaptureWindow::Tick);
  m_timer.start(kTickMs);
  RefreshDevices();
}

// Destroyed with the main window: what was captured is finished and kept,
// without telling a main window that is going away.
CaptureWindow::~CaptureWindow() {
  if (!m_run) return;
  m_run->Stop();
  m_run->Finish();
}

void CaptureWindow::RefreshDevices() {
  if (m_run) return;
  m_stream.reset();
  std::vector<DeviceInfo> devices;
  Outcome listed = m_sound ? Outcome::Ok() : m_connect(m_sound);
  if (listed) listed = m_sound->ListDevices(DeviceDirection::Input, devices);
  if (!listed) m_sound.reset();
  {
    const QSignalBlocker quiet(m_device);
    FillDevices(m_device, devices);
  }
  m_record->setEnabled(listed && !devices.empty());
  if (!listed) {
    m_status->setText(ToDisplay(listed.Message()));
  } else if (devices.empty()) {
    m_status->setText(QStringLiteral("The sound server has no input device."));
  } else {
    m_status->setText(QStringLiteral("Ready."));
    OpenMonitor();
  }
}

// The chosen input is listened to before Record, so its level can be set.
void CaptureWindow::OpenMonitor() {
  m_stream.reset();
  m_monitor.reset();
  if (!m_sound || m_device->currentIndex() < 0) return;
  const Outcome opened = m_sound->OpenCapture(DeviceOf(m_device), m_stream);
  if (!opened) {
    m_status->setText(ToDisplay(opened.Message()));
    return;
  }
  const SoundFormat format = m_stream->Format();
  m_monitor = std::make_unique<LevelMeter>(format.m_rate);
  m_monitorBlock.resize(4096 * static_cast<size_t>(std::max(1, format.m_channels)));
}

void CaptureWindow::ToggleRecord() {
  if (m_run) {
    m_run->Stop();
    m_record->setEnabled(false);  // until the capture has finished
    return;
  }
  StartRecording();
}

void CaptureWindow::StartRecording() {
  if (!m_stream) OpenMonitor();
  if (!m_stream) return;
  CaptureOptions options;
  options.m_masterPath = m_master->text().toStdString();
  QDir().mkpath(QFileInfo(m_master->text()).absolutePath());
  options.m_silenceSeconds = m_silence->value();
  m_run = std::make_unique<CaptureRun>(m_session, m_host, *m_stream, options);
  if (Outcome begun = m_run->Begin(); !begun) {
    m_run.reset();
    m_host.ShowMessage(std::string(kCaptureTitle), begun.Message());
    m_status->setText(ToDisplay(begun.Message()));
    return;
  }
  m_monitor.reset();
  m_record->setText(QStringLiteral("&Stop"));
  m_device->setEnabled(false);
  m_refresh->setEnabled(false);
  m_master->setEnabled(false);
  m_silence->setEnabled(false);
  m_ticks = 0;
  if (m_hooks.m_started) m_hooks.m_started();
}

void CaptureWindow::Tick() {
  if (!m_run) {
    // Before Record: the input's level only.
    if (!m_stream || !m_monitor) return;
    CaptureRead read;
    for (int k = 0; k < 8; ++k) {
      if (!m_stream->Read(m_monitorBlock, 0, read)) {
        m_status->setText(QStringLiteral("The input stopped; press Refresh."));
        m_stream.reset();
        return;
      }
      if (read.m_frames == 0) break;
      m_monitor->Add({m_monitorBlock.data(),
                      read.m_frames * static_cast<size_t>(m_stream->Format().m_channels)},
                     m_stream->Format().m_channels);
    }
    ShowLevel(m_level, m_hint, m_monitor->Reading());
    return;
  }
  const bool going = m_run->Step();
  LiveCapture& live = m_run->Live();
  ShowLevel(m_level, m_hint, live.Level());
  const RecoveredTape tape = live.Tape();
  const size_t files = tape.m_files.size();
  m_status->setText(QStringLiteral("Recording: %1 captured, %2 found.")
                        .arg(Text(SecondsText(live.Seconds())),
                             files == 0   ? QStringLiteral("no file")
                             : files == 1 ? QStringLiteral("1 file")
                                          : QStringLiteral("%1 files").arg(files)));
  if (m_hooks.m_tape && ++m_ticks % kMapEveryTicks == 0 && !tape.m_files.empty()) {
    m_hooks.m_tape(tape, ToDisplay(std::string(FileNamePart(m_master->text().toStdString()))));
  }
  if (!going) FinishRecording();
}

void CaptureWindow::FinishRecording() {
  const std::string master = m_master->text().toStdString();
  const CaptureResult& result = m_run->Finish();
  const std::string end = CaptureEndMessage(result);
  m_status->setText(ToDisplay(end).trimmed());
  if (!result.m_error.empty()) m_host.ShowMessage(std::string(kCaptureTitle), end);
  if (m_hooks.m_tape) {
    m_hooks.m_tape(result.m_tape, ToDisplay(std::string(FileNamePart(master))));
  }
  const bool captured = result.m_seconds > 0;
  m_run.reset();  // and `result` with it
  m_stream.reset();
  m_record->setText(QStringLiteral("&Record"));
  m_record->setEnabled(true);
  m_device->setEnabled(true);
  m_refresh->setEnabled(true);
  m_master->setEnabled(true);
  m_silence->setEnabled(true);
  // The next capture goes into a new file.
  m_master->setText(QFileInfo(m_master->text())
                        .dir()
                        .filePath(QDateTime::currentDateTime().toString(
                            QStringLiteral("'capture-'yyyyMMdd-HHmmss'.flac'"))));
  if (m_hooks.m_finished) m_hooks.m_finished(captured ? master : std::string());
  OpenMonitor();
}

void CaptureWindow::closeEvent(QCloseEvent* event) {
  // Closing ends a capture as Stop does; what was captured is kept.
  if (m_run) {
    m_run->Stop();
    FinishRecording();
  }
  m_stream.reset();
  m_monitor.reset();
  QDialog::closeEvent(event);
}

PlayWindow::PlayWindow(Session& session, SoundConnector connector, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_session(session),
      m_connect(std::move(connector)) {
  setWindowTitle(Text(kPlayTitle));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  m_device = new QComboBox(this);
  m_device->setMinimumContentsLength(28);
  form->addRow(QStringLiteral("&Output:"), m_device);
  layout->addLayout(form);
  auto* fiadsLabel = new QLabel(QStringLiteral("&FIADs to play, in this order:"), this);
  layout->addWidget(fiadsLabel);
  m_fiads = new QListWidget(this);
  fiadsLabel->setBuddy(m_fiads);
  m_fiads->setMinimumHeight(m_fiads->fontMetrics().height() * 6);
  layout->addWidget(m_fiads);
  auto* explanation = new QLabel(
      QStringLiteral("Type OLD CS1 on the computer and answer its prompts, then press Play. "
                     "Several FIADs play as one tape, %1 s of silence between them.")
          .arg(kPlayPauseSeconds),
      this);
  explanation->setWordWrap(true);
  layout->addWidget(explanation);
  m_progress = new QProgressBar(this);
  m_progress->setRange(0, 1000);
  m_progress->setValue(0);
  m_progress->setTextVisible(false);
  layout->addWidget(m_progress);
  m_time = new QLabel(this);
  layout->addWidget(m_time);
  auto* levelRow = new QFormLayout;
  MakeMeter(this, m_level, m_hint);
  m_hint->hide();
  levelRow->addRow(QStringLiteral("Level:"), m_level);
  layout->addLayout(levelRow);
  m_status = new QLabel(QStringLiteral("Ready."), this);
  m_status->setWordWrap(true);
  layout->addWidget(m_status);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  m_play = new QPushButton(QStringLiteral("&Play"), this);
  m_play->setDefault(true);
  buttons->addWidget(m_play);
  layout->addLayout(buttons);
  connect(m_play, &QPushButton::clicked, this, &PlayWindow::TogglePlay);
  connect(&m_timer, &QTimer::timeout, this, &PlayWindow::Tick);
  setAcceptDrops(true);
  RefreshDevices();
}

PlayWindow::~PlayWindow() {
  if (m_player) {
    m_player->Stop();
    FinishPlaying();
  }
}

void PlayWindow::RefreshDevices() {
  std::vector<DeviceInfo> devices;
  Outcome listed = m_sound ? Outcome::Ok() : m_connect(m_sound);
  if (listed) listed = m_sound->ListDevices(DeviceDirection::Output, devices);
  if (!listed) m_sound.reset();
  FillDevices(m_device, devices);
  m_play->setEnabled(listed && !devices.empty());
  m_status->setText(!listed           ? ToDisplay(listed.Message())
                    : devices.empty() ? QStringLiteral("The sound server has no output device.")
                                      : QStringLiteral("Ready."));
}

void PlayWindow::ListFiads(const std::vector<std::string>& checked) {
  m_fiads->clear();
  const std::vector<std::string>& items = m_session.m_fiads.m_items;
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    auto* item = new QListWidgetItem(ToDisplay(*it), m_fiads);
    item->setData(Qt::UserRole, QString::fromStdString(*it));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(std::find(checked.begin(), checked.end(), *it) != checked.end()
                            ? Qt::Checked
                            : Qt::Unchecked);
  }
}

void PlayWindow::TogglePlay() {
  if (m_player) {
    m_player->Stop();
    return;
  }
  std::vector<int> chosen;
  for (int i = 0; i < m_fiads->count(); ++i) {
    const QListWidgetItem* item = m_fiads->item(i);
    if (item->checkState() != Qt::Checked) continue;
    const int slot =
        FindSlotByName(m_session.m_fiads, item->data(Qt::UserRole).toString().toStdString());
    if (slot >= 0) chosen.push_back(slot);
  }
  m_tape = std::make_unique<TapeModel>();
  Outcome ready = PlayTapeOf(m_session.m_fiads, chosen, *m_tape);
  if (ready && !m_sound) ready = Outcome::Fail("No sound server answers.");
  if (ready) ready = m_sound->OpenPlayback(DeviceOf(m_device), TapePlayFormat(), m_stream);
  if (!ready) {
    m_status->setText(ToDisplay(ready.Message()));
    return;
  }
  m_player = std::make_unique<TapePlayer>(*m_stream, PlayWaveTable(m_session.m_settings), *m_tape);
  m_player->Start();
  m_play->setText(QStringLiteral("&Stop"));
  m_device->setEnabled(false);
  m_fiads->setEnabled(false);
  m_status->setText(QStringLiteral("Playing to %1.").arg(ToDisplay(m_stream->DeviceName())));
  m_timer.start(kTickMs);
  Tick();
}

void PlayWindow::Tick() {
  if (!m_player) return;
  const double played = m_player->PlayedSeconds();
  const double total = m_player->TotalSeconds();
  m_progress->setValue(total > 0 ? static_cast<int>(1000 * played / total) : 0);
  m_time->setText(
      QStringLiteral("%1 of %2, %3 left")
          .arg(Text(ClockText(played)), Text(ClockText(total)), Text(ClockText(total - played))));
  LevelReading level;
  level.m_peakDb = m_player->LevelDb();
  level.m_hint = LevelHint::Good;
  ShowLevel(m_level, m_hint, level);
  if (!m_player->Running()) FinishPlaying();
}

void PlayWindow::FinishPlaying() {
  const Outcome played = m_player->Finish();
  const bool stopped = m_player->Stopped();
  QString text = !played   ? ToDisplay(played.Message())
                 : stopped ? QStringLiteral("Stopped.")
                           : QStringLiteral("Played to the end.");
  if (played && !stopped && m_player->Underruns() > 0) {
    text += QLatin1Char(' ') + ToDisplay(UnderrunText(m_player->Underruns()));
  }
  m_status->setText(text);
  m_timer.stop();
  m_player.reset();
  m_stream.reset();
  m_level->setValue(kMeterFloorDb);
  m_play->setText(QStringLiteral("&Play"));
  m_device->setEnabled(true);
  m_fiads->setEnabled(true);
}

void PlayWindow::OpenDroppedFiles(const QStringList& files) {
  if (!m_open || m_player) return;
  std::vector<std::string> checked;
  for (int i = 0; i < m_fiads->count(); ++i) {
    const QListWidgetItem* item = m_fiads->item(i);
    if (item->checkState() == Qt::Checked) {
      checked.push_back(item->data(Qt::UserRole).toString().toStdString());
    }
  }
  const std::vector<std::string> before = m_session.m_fiads.m_items;
  for (const QString& file : files) m_open(FromQtPath(file));
  for (const std::string& name : m_session.m_fiads.m_items) {
    if (std::find(before.begin(), before.end(), name) == before.end()) checked.push_back(name);
  }
  ListFiads(checked);
}

void PlayWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (m_open && !m_player && !LocalFiles(event->mimeData()).isEmpty()) {
    event->acceptProposedAction();
  }
}

void PlayWindow::dropEvent(QDropEvent* event) {
  const QStringList files = LocalFiles(event->mimeData());
  if (!m_open || m_player || files.isEmpty()) return;
  event->acceptProposedAction();
  OpenDroppedFiles(files);
}

void PlayWindow::closeEvent(QCloseEvent* event) {
  if (m_player) {
    m_player->Stop();
    FinishPlaying();
  }
  QDialog::closeEvent(event);
}

}  // namespace tavlin
