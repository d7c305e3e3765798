#pragma once
// The sound card's two windows. "Tavlin - Capture": an input, its level with a
// hint, Record and Stop; a capture's files join the FIAD list as they end and
// its log the main window's log. "Tavlin - Play": FIADs played into an output
// as a tape, with the time played and left. Both talk to the sound card
// through a SoundSystem, which the tests replace with one in memory.

#include <QDialog>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Outcome.h"
#include "device/Levels.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace tavlin {

class CaptureRun;
class CaptureStream;
class Host;
class LevelMeter;
class PlaybackStream;
class SoundSystem;
class TapePlayer;
struct RecoveredTape;
struct Session;
struct TapeModel;

// How a window reaches the sound card: connects anew (a server may have
// started since), or says why it cannot.
using SoundConnector = std::function<Outcome(std::unique_ptr<SoundSystem>& system)>;

class CaptureWindow : public QDialog {
  Q_OBJECT

 public:
  struct Hooks {
    std::function<void()> m_started;  // the main window disables what must wait
    std::function<void(const RecoveredTape&, const QString& name)> m_tape;  // the tape map
    // The capture ended; `master` is its recording ("" when nothing was captured).
    std::function<void(const std::string& master)> m_finished;
  };

  CaptureWindow(Session& session, Host& host, SoundConnector connector, Hooks hooks,
                QWidget* parent = nullptr);
  ~CaptureWindow() override;

  QComboBox* DeviceBox() const { return m_device; }
  QPushButton* RecordButton() const { return m_record; }
  QLineEdit* MasterField() const { return m_master; }
  QSpinBox* SilenceBox() const { return m_silence; }
  QProgressBar* LevelBar() const { return m_level; }
  QLabel* HintLabel() const { return m_hint; }
  QLabel* StatusLabel() const { return m_status; }
  bool Recording() const { return m_run != nullptr; }

  // Lists the inputs again (the Refresh button).
  void RefreshDevices();
  // Record and Stop, as the button does.
  void ToggleRecord();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void OpenMonitor();
  void Tick();
  void StartRecording();
  void FinishRecording();

  Session& m_session;
  Host& m_host;
  SoundConnector m_connect;
  Hooks m_hooks;
  std::unique_ptr<SoundSystem> m_sound;
  std::unique_ptr<CaptureStream> m_stream;
  std::unique_ptr<LevelMeter> m_monitor;  // the level before Record
  std::vector<int16_t> m_monitorBlock;
  std::unique_ptr<CaptureRun> m_run;
  QTimer m_timer;
  int m_ticks = 0;

  QComboBox* m_device;
  QPushButton* m_refresh;
  QLineEdit* m_master;
  QSpinBox* m_silence;
  QProgressBar* m_level;
  QLabel* m_hint;
  QLabel* m_status;
  QPushButton* m_record;
};

class PlayWindow : public QDialog {
  Q_OBJECT

 public:
  PlayWindow(Session& session, SoundConnector connector, QWidget* parent = nullptr);
  ~PlayWindow() override;

  // Lists the session's FIADs, oldest first, with `checked` ticked.
  void ListFiads(const std::vector<std::string>& checked);
  QComboBox* DeviceBox() const { return m_device; }
  QListWidget* FiadBox() const { return m_fiads; }
  QPushButton* PlayButton() const { return m_play; }
  QProgressBar* ProgressBar() const { return m_progress; }
  QLabel* TimeLabel() const { return m_time; }
  QProgressBar* LevelBar() const { return m_level; }
  QLabel* StatusLabel() const { return m_status; }
  bool Playing() const { return m_player != nullptr; }

  void RefreshDevices();
  // Play and Stop, as the button does.
  void TogglePlay();

  // How a file dropped on the window is opened (as the main window opens it:
  // a FIAD or a BASIC program text joins the FIAD list). Each FIAD the drop
  // adds to the list is ticked, after those ticked already.
  using FileOpener = std::function<void(const std::string& path)>;
  void SetFileOpener(FileOpener open) { m_open = std::move(open); }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void Tick();
  void FinishPlaying();
  void OpenDroppedFiles(const QStringList& files);

  Session& m_session;
  SoundConnector m_connect;
  FileOpener m_open;
  std::unique_ptr<SoundSystem> m_sound;
  std::unique_ptr<PlaybackStream> m_stream;
  std::unique_ptr<TapeModel> m_tape;
  std::unique_ptr<TapePlayer> m_player;
  QTimer m_timer;

  QComboBox* m_device;
  QListWidget* m_fiads;
  QProgressBar* m_progress;
  QLabel* m_time;
  QProgressBar* m_level;
  QLabel* m_hint;
  QLabel* m_status;
  QPushButton* m_play;
};

}  // namespace tavlin
