// Project > Capture and Project > Play driven offscreen over a sound card in
// memory: Record and Stop by hand, a capture that stops itself after the
// silence that follows its last file (its files in the FIAD list, its master
// then the loaded recording), a tape played to its end or stopped, and a
// BASIC program text played as the tape of its program.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include "GuiTestSupport.h"
#include "QtHost.h"
#include "SoundWindows.h"
#include "TapeMapWindow.h"
#include "basic/ProgramFiad.h"
#include "basic/Tokenizer.h"
#include "device/MemorySound.h"
#include "device/TapePlayer.h"
#include "session/PlayCommand.h"
#include "synth/SaveWav.h"
#include "synth/WaveRenderer.h"

using namespace tavlin;
using namespace tavlin::test;

namespace {

constexpr int kRecords = 2;

// The tape as Play draws it, 16-bit.
std::vector<int16_t> TapeSamples(const TapeModel& tape) {
  TapeCellStream cells(tape);
  WaveRenderer renderer(PlayWaveTable(TuningSettings{}), cells);
  std::vector<uint8_t> drawn(static_cast<size_t>(tape.Cells() * kCellSamples));
  drawn.resize(renderer.Render(drawn));
  std::vector<int16_t> samples;
  for (const uint8_t s : drawn) samples.push_back(static_cast<int16_t>((s - 128) * 256));
  return samples;
}

// A tape of one file of two records, as the computer writes it.
std::vector<int16_t> TapeSamples() {
  TapeModel tape;
  TapeFile file;
  for (int i = 0; i < kRecords * kRecordBytes; ++i) {
    file.m_data.push_back(static_cast<uint8_t>((i * 29 + 7) & 0x7F));
  }
  tape.m_files.push_back(file);
  return TapeSamples(tape);
}

DeviceInfo Device(const char* name, const char* description) {
  DeviceInfo device;
  device.m_name = name;
  device.m_description = description;
  return device;
}

class SoundWindowsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    m_f = std::make_unique<MainWindowFixture>();
    m_dir = std::make_unique<QTemporaryDir>();
    m_played = std::make_shared<MemoryPlayed>();
  }

  // The capture window over a line input that plays the tape `pace` times
  // faster than the tape ran, then silence.
  CaptureWindow& OpenCapture(double pace) {
    MemoryCaptureScript script;
    script.m_format = {kSampleRate, 1};
    script.m_frames = TapeSamples();
    script.m_pace = pace;
    m_f->Window().SetSoundConnector([script](std::unique_ptr<SoundSystem>& system) {
      auto sound = std::make_unique<MemorySound>();
      sound->AddInput(Device("line-in", "Line In"), script);
      system = std::move(sound);
      return Outcome::Ok();
    });
    m_f->Show();
    FindMenuItem(m_f->Window().menuBar(), "Project", "Capture...")->trigger();
    CaptureWindow* capture = m_f->Window().Capture();
    capture->MasterField()->setText(m_dir->filePath("tape.flac"));
    return *capture;
  }

  void RecordAndStopByHandKeepTheMaster() {
    CaptureWindow& capture = OpenCapture(1);
    QCOMPARE(capture.DeviceBox()->currentText(), QStringLiteral("Line In (44100 Hz, mono)"));
    QCOMPARE(Shown(capture.RecordButton()->text()), QStringLiteral("Record"));
    capture.SilenceBox()->setValue(0);  // never by itself
    QTest::mouseClick(capture.RecordButton(), Qt::LeftButton);
    QVERIFY(capture.Recording());
    QCOMPARE(Shown(capture.RecordButton()->text()), QStringLiteral("Stop"));
    QVERIFY(!m_f->Window().StartButton()->isEnabled());
    QVERIFY(!m_f->Window().OpenAction()->isEnabled());
    // Half a second captured, whichever tenths the window's steps showed on the way.
    const auto captured = [&capture] {
      const QString text = capture.StatusLabel()->text();
      if (!text.startsWith(QStringLiteral("Recording: "))) return 0.0;
      return text.section(QLatin1Char(' '), 1, 1).toDouble();
    };
    QTRY_VERIFY_WITH_TIMEOUT(captured() >= 0.5, 5000);
    QTest::mouseClick(capture.RecordButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!capture.Recording(), 5000);
    QCOMPARE(Shown(capture.RecordButton()->text()), QStringLiteral("Record"));
    QVERIFY2(capture.StatusLabel()->text().startsWith("Capture stopped by hand at "),
             qPrintable(capture.StatusLabel()->text()));
    QVERIFY(QFile::exists(m_dir->filePath("tape.flac")));
    // The master is the loaded recording: Start and Recover read it.
    QCOMPARE(m_f->Window().WavNameField()->text(), QStringLiteral("tape.flac"));
    QVERIFY(m_f->Window().StartButton()->isEnabled());
    QVERIFY(m_f->Window().OpenAction()->isEnabled());
    const std::string log = m_f->GetSession().m_log.Text();
    QVERIFY2(log.find("Capture: line-in, 44100 Hz, 1 channel, into tape.flac\r\n") == 0 ||
                 log.find("\r\nCapture: line-in, 44100 Hz, 1 channel, into tape.flac\r\n") !=
                     std::string::npos,
             log.c_str());
    QVERIFY2(log.find("Capture stopped by hand at ") != std::string::npos, log.c_str());
    // The capture window names a new master for the next capture.
    QVERIFY(capture.MasterField()->text() != m_dir->filePath("tape.flac"));
  }

  void ACaptureStopsItselfAfterTheSilenceThatFollowsItsFile() {
    CaptureWindow& capture = OpenCapture(16);
    capture.SilenceBox()->setValue(2);
    QTest::mouseClick(capture.RecordButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!capture.Recording(), 15000);
    QVERIFY2(capture.StatusLabel()->text().startsWith(
                 "Capture stopped after the silence that followed the last file at "),
             qPrintable(capture.StatusLabel()->text()));
    QCOMPARE(ListTexts(m_f->Window().FiadListBox()), QStringList({"TAPE1"}));
    const std::string log = m_f->GetSession().m_log.Text();
    QVERIFY2(log.find("File 1 at ") != std::string::npos, log.c_str());
    QVERIFY2(log.find(": 2 records\r\n  Rec #1 at ") != std::string::npos, log.c_str());
    QVERIFY2(log.find("ends: 2 records, all read.") != std::string::npos, log.c_str());
    QVERIFY(m_f->Window().TapeMap() != nullptr);
    QVERIFY(m_f->Window().TapeMap()->isVisible());
    // Exit asks before the captured FIAD, never saved, is lost.
    QCOMPARE(m_f->Window().UnsavedFiads(), QStringList({"TAPE1"}));
  }

  void PlayToTheEndAndStop() {
    // A FIAD from a capture to play back.
    {
      CaptureWindow& capture = OpenCapture(16);
      capture.SilenceBox()->setValue(1);
      QTest::mouseClick(capture.RecordButton(), Qt::LeftButton);
      QTRY_VERIFY_WITH_TIMEOUT(!capture.Recording(), 15000);
    }
    QCOMPARE(ListTexts(m_f->Window().FiadListBox()), QStringList({"TAPE1"}));
    const std::shared_ptr<MemoryPlayed> played = m_played;
    double pace = 20;
    m_f->Window().SetSoundConnector([played, &pace](std::unique_ptr<SoundSystem>& system) {
      auto sound = std::make_unique<MemorySound>();
      sound->AddOutput(Device("headphones", "Headphones"), pace, played);
      system = std::move(sound);
      return Outcome::Ok();
    });
    m_f->Window().FiadListBox()->setCurrentRow(0);
    FindMenuItem(m_f->Window().menuBar(), "Project", "Play...")->trigger();
    PlayWindow* play = m_f->Window().Player();
    QVERIFY(play != nullptr);
    QCOMPARE(play->FiadBox()->count(), 1);
    QCOMPARE(play->FiadBox()->item(0)->checkState(), Qt::Checked);
    QTest::mouseClick(play->PlayButton(), Qt::LeftButton);
    QVERIFY(play->Playing());
    QTRY_VERIFY_WITH_TIMEOUT(!play->Playing(), 10000);
    QCOMPARE(play->StatusLabel()->text(), QStringLiteral("Played to the end."));
    QCOMPARE(play->ProgressBar()->value(), 1000);
    QVERIFY(play->TimeLabel()->text().endsWith("0:00 left"));
    // What the output got is the tape the capture read.
    const std::vector<int16_t> tape = TapeSamples();
    {
      std::lock_guard lock(played->m_mutex);
      QCOMPARE(played->m_frames.size(), tape.size());
      QVERIFY(played->m_frames == tape);
      played->m_frames.clear();
    }

    // Played in real time, Stop ends it at once.
    pace = 1;
    play->close();
    m_f->Window().PlayAction()->trigger();
    play = m_f->Window().Player();
    play->RefreshDevices();
    QTest::mouseClick(play->PlayButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(play->ProgressBar()->value() > 0, 5000);
    QVERIFY(play->TimeLabel()->text().contains(" left"));
    QTest::mouseClick(play->PlayButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!play->Playing(), 2000);
    QCOMPARE(play->StatusLabel()->text(), QStringLiteral("Stopped."));
    std::lock_guard lock(played->m_mutex);
    QVERIFY(played->m_frames.size() < tape.size());
  }

  // A BASIC program text dropped on the main window or on the Play window
  // joins the FIAD list as its PROGRAM file, and Play plays its tape.
  void APlayedTextIsTheTapeOfItsProgram() {
    const std::string text = "10 CALL CLEAR\n20 PRINT \"GO!\"\n30 GOTO 20\n";
    const QString path = m_dir->filePath("race.bas");
    QVERIFY(WriteBytes(path, QByteArray::fromStdString(text)));
    m_f->Show();
    m_f->m_dialogs.m_texts = {"RACE"};
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QVERIFY(DropOn(m_f->Window(), data).m_dropped);
    QCOMPARE(ListTexts(m_f->Window().FiadListBox()), QStringList({"RACE"}));

    const std::shared_ptr<MemoryPlayed> played = m_played;
    m_f->Window().SetSoundConnector([played](std::unique_ptr<SoundSystem>& system) {
      auto sound = std::make_unique<MemorySound>();
      sound->AddOutput(Device("headphones", "Headphones"), 50, played);
      system = std::move(sound);
      return Outcome::Ok();
    });
    m_f->Window().FiadListBox()->setCurrentRow(0);
    m_f->Window().PlayAction()->trigger();
    PlayWindow* play = m_f->Window().Player();
    QVERIFY(play != nullptr);
    QCOMPARE(play->FiadBox()->count(), 1);
    QCOMPARE(play->FiadBox()->item(0)->checkState(), Qt::Checked);
    QTest::mouseClick(play->PlayButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!play->Playing(), 10000);
    QCOMPARE(play->StatusLabel()->text(), QStringLiteral("Played to the end."));

    const ProgramFiadBuild program = BuildProgramFiad("RACE", TokenizeProgram(text).m_lines, {});
    QVERIFY(program.m_outcome);
    TapeModel tape;
    tape.m_pauseCells = TapePauseCells(kPlayPauseSeconds);
    tape.m_files.push_back(TapeFileOf(program.m_fiad));
    {
      const std::vector<int16_t> expected = TapeSamples(tape);
      std::lock_guard lock(played->m_mutex);
      QCOMPARE(played->m_frames.size(), expected.size());
      QVERIFY(played->m_frames == expected);
      played->m_frames.clear();
    }

    // Dropped on the Play window itself, a text joins the list ticked, after
    // the FIADs ticked already, and plays with them as one tape.
    const QString second = m_dir->filePath("again.bas");
    QVERIFY(WriteBytes(second, QByteArray::fromStdString(text)));
    m_f->m_dialogs.m_texts = {"AGAIN"};
    QMimeData more;
    more.setUrls({QUrl::fromLocalFile(second)});
    QVERIFY(DropOn(*play, more).m_dropped);
    QCOMPARE(ListTexts(m_f->Window().FiadListBox()), QStringList({"AGAIN", "RACE"}));
    QCOMPARE(play->FiadBox()->count(), 2);
    QCOMPARE(play->FiadBox()->item(0)->text(), QStringLiteral("RACE"));
    QCOMPARE(play->FiadBox()->item(1)->text(), QStringLiteral("AGAIN"));
    QCOMPARE(play->FiadBox()->item(0)->checkState(), Qt::Checked);
    QCOMPARE(play->FiadBox()->item(1)->checkState(), Qt::Checked);
    QTest::mouseClick(play->PlayButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!play->Playing(), 20000);
    QCOMPARE(play->StatusLabel()->text(), QStringLiteral("Played to the end."));
    tape.m_files.push_back(TapeFileOf(program.m_fiad));
    const std::vector<int16_t> expected = TapeSamples(tape);
    std::lock_guard lock(played->m_mutex);
    QCOMPARE(played->m_frames.size(), expected.size());
    QVERIFY(played->m_frames == expected);
  }

  void NoSoundServerSaysSo() {
    m_f->Window().SetSoundConnector([](std::unique_ptr<SoundSystem>&) {
      return Outcome::Fail("No sound server answers (Connection refused).");
    });
    m_f->Window().CaptureAction()->trigger();
    CaptureWindow* capture = m_f->Window().Capture();
    QCOMPARE(capture->StatusLabel()->text(),
             QStringLiteral("No sound server answers (Connection refused)."));
    QVERIFY(!capture->RecordButton()->isEnabled());
  }

 private:
  std::unique_ptr<MainWindowFixture> m_f;
  std::unique_ptr<QTemporaryDir> m_dir;
  std::shared_ptr<MemoryPlayed> m_played;
};

}  // namespace

QTEST_MAIN(SoundWindowsTest)
#include "SoundWindowsTest.moc"
