// The Start toggle: a conversion run of a synthesised recording from the main
// window, the controls during and after the run, Stop, and the close request
// that a run ignores.
#include <QCheckBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cerrno>
#include <functional>

#include "GuiTestSupport.h"
#include "fiad/FiadFile.h"
#include "fiad/FiadList.h"
#include "session/OpenCommand.h"
#include "support/FailingSource.h"
#include "synth/SaveWav.h"

using namespace tavlin;
using namespace tavlin::test;

namespace {

constexpr char kEndOfRun[] = "\r\n\r\nEnd of Wav File\r\n\r\n";

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// What the window looked like while the run was going on.
struct DuringRun {
  bool m_seen = false;
  QString m_startText;
  bool m_startEnabled = false;
  bool m_anyBlockedEnabled = true;
  bool m_boxesEnabled = false;
  bool m_visibleAfterClose = false;
  int m_progress = -1;
};

}  // namespace

class RunTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void StartConvertsTheRecordingIntoTape1();
  void StopIsNoticedAtTheNextPoll();
  void DebugBoxIsTakenWhenTheRunStarts();
  void AVanishedRecordIsReportedAndTheControlsComeBack();
  void AReadErrorIsShownAndTheFilesBeforeItStay();

 private:
  // Opens the recording and presses Start; `during` runs at the run's first
  // look at the window events.
  void OpenAndStart(const QString& path, const std::function<void()>& during = {});
  DuringRun Observe();

  QTemporaryDir m_dir;
  QString m_recording;  // a synthesised recording of GAME (9 records)
  QByteArray m_gameData;
  std::unique_ptr<MainWindowFixture> m_f;
};

void RunTest::initTestCase() {
  QVERIFY(m_dir.isValid());
  const QByteArray game = PlainFiadBytes("GAME", 3, 64);
  // The tape carries the 9 records; a conversion fills the rest of the last
  // sector with zeros.
  m_gameData = game.mid(128, 9 * 64) + QByteArray(3 * 256 - 9 * 64, '\0');
  std::unique_ptr<Session> maker = CreateSession();
  Host quiet;
  QVERIFY(StoreFiad(*maker, quiet, game, "game"));
  m_recording = m_dir.filePath("game.wav");
  const int slot = FindSlotByName(maker->m_fiads, "GAME");
  QVERIFY(
      SaveWav(maker->m_settings, maker->m_fiads.m_slots[slot].m_fiad, m_recording.toStdString()));
}

void RunTest::init() {
  m_f = std::make_unique<MainWindowFixture>();
  m_f->Show();
  // The recording starts right at its leader: no seconds to skip.
  m_f->GetSession().m_settings.m_skipTime = 0;
}

void RunTest::OpenAndStart(const QString& path, const std::function<void()>& during) {
  MainWindow& w = m_f->Window();
  m_f->m_dialogs.m_paths.push_back(path.toStdString());
  w.OpenAction()->trigger();
  QVERIFY(w.StartButton()->isEnabled());
  if (during) QTimer::singleShot(0, &w, during);
  QTest::mouseClick(w.StartButton(), Qt::LeftButton);  // returns when the run has ended
}

DuringRun RunTest::Observe() {
  MainWindow& w = m_f->Window();
  DuringRun seen;
  seen.m_seen = true;
  seen.m_startText = w.StartButton()->text();
  seen.m_startEnabled = w.StartButton()->isEnabled();
  seen.m_anyBlockedEnabled = false;
  for (QAction* a :
       {w.OpenAction(), w.SaveAsAction(), w.TuningAction(), w.DebugAction(), w.OptionsAction()}) {
    seen.m_anyBlockedEnabled |= a->isEnabled();
  }
  for (QWidget* c : std::initializer_list<QWidget*>{w.ClearButton(), w.DebugBox(), w.SaveButton(),
                                                    w.DeleteButton(), w.RenameButton(),
                                                    w.ViewButton(), w.FiadListBox()}) {
    seen.m_anyBlockedEnabled |= c->isEnabled();
  }
  seen.m_boxesEnabled = w.StatusBox()->isEnabled() && w.MonitorBox()->isEnabled();
  w.close();  // taken and ignored
  seen.m_visibleAfterClose = w.isVisible();
  seen.m_progress = w.ProgressBar()->value();
  return seen;
}

void RunTest::StartConvertsTheRecordingIntoTape1() {
  MainWindow& w = m_f->Window();
  DuringRun during;
  OpenAndStart(m_recording, [&] { during = Observe(); });

  QVERIFY(during.m_seen);
  QCOMPARE(Shown(during.m_startText), QStringLiteral("Stop"));
  QVERIFY(during.m_startEnabled);
  QVERIFY(!during.m_anyBlockedEnabled);
  QVERIFY(during.m_boxesEnabled);
  QVERIFY(during.m_visibleAfterClose);

  const Session& session = m_f->GetSession();
  QCOMPARE(ListTexts(w.FiadListBox()), QStringList({"TAPE1"}));
  const int slot = FindSlotByName(session.m_fiads, "TAPE1");
  QVERIFY(slot > 0);
  const std::vector<uint8_t> written = FiadFileBytes(session.m_fiads.m_slots[slot].m_fiad);
  QCOMPARE(QByteArray(reinterpret_cast<const char*>(written.data()) + 128,
                      qsizetype(written.size()) - 128),
           m_gameData);
  QVERIFY2(EndsWith(session.m_log.Text(), kEndOfRun), session.m_log.Text().c_str());
  QVERIFY(session.m_log.Text().find("FIAD stored as: TAPE1") != std::string::npos);
  QCOMPARE(w.LogBox()->toPlainText(), ToDisplay(session.m_log.Text()));  // shown at the end

  // Everything is back, Start reads "Start" again, and the rules hold.
  QCOMPARE(Shown(w.StartButton()->text()), QStringLiteral("Start"));
  QVERIFY(!w.StartButton()->isChecked());
  QVERIFY(w.StartButton()->isEnabled());
  for (QAction* a : {w.OpenAction(), w.TuningAction(), w.DebugAction(), w.OptionsAction()}) {
    QVERIFY(a->isEnabled());
  }
  QVERIFY(w.ClearButton()->isEnabled() && w.DebugBox()->isEnabled() &&
          w.FiadListBox()->isEnabled());
  // Nothing was selected: the new FIAD is, and its commands are on.
  QCOMPARE(w.SelectedItem(), 0);
  QVERIFY(w.SaveAsAction()->isEnabled());
  QVERIFY(w.SaveButton()->isEnabled());
  QCOMPARE(w.focusWidget(), w.FiadListBox());
  QVERIFY(w.isVisible());

  // The path stays: the same recording runs again and gives TAPE2.
  QTest::mouseClick(w.StartButton(), Qt::LeftButton);
  QCOMPARE(ListTexts(w.FiadListBox()), QStringList({"TAPE2", "TAPE1"}));
}

void RunTest::StopIsNoticedAtTheNextPoll() {
  MainWindow& w = m_f->Window();
  DuringRun during;
  OpenAndStart(m_recording, [&] {
    during = Observe();
    QTest::mouseClick(w.StartButton(), Qt::LeftButton);  // "Stop"
  });
  QVERIFY(during.m_seen);
  const std::string& log = m_f->GetSession().m_log.Text();
  QVERIFY2(EndsWith(log, std::string("\r\nUser Break..\r\n\r\n") + kEndOfRun), log.c_str());
  QCOMPARE(w.FiadListBox()->count(), 0);  // the file being read is dropped
  // The run ended within one poll (701 of 538,368 samples) of the press.
  QVERIFY(w.ProgressBar()->value() - during.m_progress <= 1);
  QCOMPARE(Shown(w.StartButton()->text()), QStringLiteral("Start"));
  QVERIFY(!w.StartButton()->isChecked());
  QVERIFY(w.OpenAction()->isEnabled());
}

void RunTest::DebugBoxIsTakenWhenTheRunStarts() {
  // A silent recording: no file is found, so the Debug workbench never opens.
  const QString silent = m_dir.filePath("silent.wav");
  QVERIFY(WriteBytes(silent, WavBytes(QByteArray(44100, '\x80'))));
  MainWindow& w = m_f->Window();
  QTest::mouseClick(w.DebugBox(), Qt::LeftButton);
  QVERIFY(w.DebugBox()->isChecked());
  OpenAndStart(silent);
  QVERIFY(m_f->GetSession().m_run.m_gatherDebug);
  QVERIFY(EndsWith(m_f->GetSession().m_log.Text(), kEndOfRun));
  QVERIFY(w.DebugBox()->isChecked());
}

void RunTest::AVanishedRecordIsReportedAndTheControlsComeBack() {
  const QString gone = m_dir.filePath("gone.wav");
  QVERIFY(WriteBytes(gone, WavBytes(QByteArray(44100, '\x80'))));
  MainWindow& w = m_f->Window();
  m_f->m_dialogs.m_paths.push_back(gone.toStdString());
  w.OpenAction()->trigger();
  QVERIFY(QFile::remove(gone));
  QTest::mouseClick(w.StartButton(), Qt::LeftButton);
  QCOMPARE(m_f->m_dialogs.Messages(),
           QStringList({"File Error|Error accessing file.\r\n\r\ngone.wav: No such file or "
                        "directory."}));
  QCOMPARE(m_f->GetSession().m_log.Text(), std::string("** READY **\r\n"));  // untouched
  QCOMPARE(Shown(w.StartButton()->text()), QStringLiteral("Start"));
  QVERIFY(w.StartButton()->isEnabled() && w.OpenAction()->isEnabled());
  QVERIFY(w.FiadListBox()->isEnabled() && w.ClearButton()->isEnabled());
}

// The recording's reads fail in the second of its two files (a disk error):
// the box says where, the first file stays in the list, the controls return.
void RunTest::AReadErrorIsShownAndTheFilesBeforeItStay() {
  const QByteArray one = ReadBytes(m_recording);
  QByteArray two = one;
  two.append(one.mid(44));
  const QString path = m_dir.filePath("two games.wav");
  QVERIFY(WriteBytes(path, two));
  MainWindow& w = m_f->Window();
  m_f->m_dialogs.m_paths.push_back(path.toStdString());
  w.OpenAction()->trigger();
  const int64_t failAt = one.size() + 100000;  // in the second file's leader
  m_f->GetSession().m_run.m_wavImage =
      std::make_shared<FailingSource>(std::vector<uint8_t>(two.begin(), two.end()), failAt, EIO);
  QTest::mouseClick(w.StartButton(), Qt::LeftButton);
  const QString failure = QStringLiteral("cannot read byte %1 (Input/output error)").arg(failAt);
  QCOMPARE(m_f->m_dialogs.Messages(), QStringList({QString::fromUtf8(kFileErrorTitle.data()) +
                                                   "|Error reading two games.wav: " + failure +
                                                   ".\r\nThe files found before it are kept."}));
  QCOMPARE(ListTexts(w.FiadListBox()), QStringList({"TAPE1"}));
  QVERIFY(EndsWith(m_f->GetSession().m_log.Text(),
                   "\r\n\r\nRead Error: " + failure.toStdString() + "\r\n\r\n"));
  QCOMPARE(Shown(w.StartButton()->text()), QStringLiteral("Start"));
  QVERIFY(w.StartButton()->isEnabled() && w.OpenAction()->isEnabled());
}

QTEST_MAIN(RunTest)
#include "RunTest.moc"
