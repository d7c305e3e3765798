// What the main window does for a desktop user beyond its commands: keys,
// dropped files, settings kept between starts, the question at Exit, the hint
// after an empty run and prompts that can be cancelled.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>

#include "GuiTestSupport.h"
#include "ListingWindow.h"
#include "Preferences.h"
#include "TuningDialog.h"
#include "decode/TuningFields.h"
#include "synth/SaveWav.h"

using namespace tavlin;
using namespace tavlin::test;

namespace {

constexpr int kRecords = 3;

// Runs `act` once on the first modal window that opens while it lives
// (looked for every few milliseconds); it stops looking when it goes.
class ModalWatcher {
 public:
  explicit ModalWatcher(std::function<void(QWidget*)> act) : m_act(std::move(act)) {
    m_timer.setInterval(5);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        m_timer.stop();
        m_act(modal);
      }
    });
    m_timer.start();
  }

 private:
  std::function<void(QWidget*)> m_act;
  QTimer m_timer;
};

// The class name of the modal window a step opened, which is closed at once.
class ModalCloser : public ModalWatcher {
 public:
  ModalCloser()
      : ModalWatcher([this](QWidget* modal) {
          m_seen = QString::fromLatin1(modal->metaObject()->className());
          modal->close();
        }) {}
  QString m_seen;
};

int TuningValue(const TuningSettings& settings, std::string_view name) {
  return FindTuningField(name)->m_get(settings);
}

}  // namespace

class DesktopTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void KeysReachTheirCommands();
  void DoubleClickViewsTheFiad();
  void DroppedFilesOpenAsOpenDoes();
  void SettingsSurviveARestartAndStartFresh();
  void ExitAsksOnceAboutDecodedFiadsNeverSaved();
  void HintExplainsARunThatStoredNothing();
  void HintSaysWhereACutRecordingEnds();
  void TheCommandLineIsReadWithoutADisplay();
  void CancelledNamePromptStoresNothing();
  void SystemFoldersAreNeverRemembered();

 private:
  // Opens m_recording and converts it, from its leader on.
  void Convert(MainWindowFixture& f);

  QTemporaryDir m_dir;
  QString m_recording;  // a program of kRecords records
  QString m_silence;    // two seconds of nothing
  QString m_cut;        // m_recording cut short inside its last record
  QString m_fiadA;
  QString m_fiadB;
};

void DesktopTest::initTestCase() {
  QVERIFY(m_dir.isValid());
  m_recording = m_dir.filePath("watched tape.wav");
  const Fiad slot =
      ProgramFiad("WATCHED", test::RecordImage(kRecords, [](int i) { return i * 3 + 1; }));
  QVERIFY(SaveWav(TuningSettings{}, slot, m_recording.toStdString()).IsOk());
  QFile whole(m_recording);
  QVERIFY(whole.open(QIODevice::ReadOnly));
  const QByteArray samples = whole.readAll().mid(kWavHeaderBytes);
  const int cut = kLeaderSamples + (kRecords - 1) * kRecordSamples + kRecordSamples / 4;
  m_cut = m_dir.filePath("cut tape.wav");
  QVERIFY(WriteBytes(m_cut, WavBytes(samples.left(cut))));
  m_silence = m_dir.filePath("silence.wav");
  QVERIFY(WriteBytes(m_silence, WavBytes(QByteArray(2 * kSampleRate, char(kCentreLevel)))));
  m_fiadA = m_dir.filePath("alpha");
  m_fiadB = m_dir.filePath("beta");
  QVERIFY(WriteBytes(m_fiadA, PlainFiadBytes("ALPHA", 1, 0)));
  QVERIFY(WriteBytes(m_fiadB, PlainFiadBytes("BETA", 2, 64)));
}

void DesktopTest::Convert(MainWindowFixture& f) {
  f.GetSession().m_settings.m_skipTime = 0;
  f.Window().OpenPath(m_recording.toStdString());
  f.Window().RunConversionNow();
}

void DesktopTest::KeysReachTheirCommands() {
  struct Case {
    const char* m_what;
    QKeyCombination m_key;
    bool m_onList;  // pressed in the FIAD list
    std::function<bool(MainWindowFixture&)> m_done;
  };
  const auto asked = [](DialogKind kind) {
    return [kind](MainWindowFixture& f) { return !f.m_dialogs.CallsOf(kind).empty(); };
  };
  std::unique_ptr<ModalCloser> closer;
  const Case cases[] = {
      {"Ctrl+O opens", Qt::CTRL | Qt::Key_O, false, asked(DialogKind::OpenFile)},
      {"Ctrl+S saves the selected FIAD as", Qt::CTRL | Qt::Key_S, false,
       asked(DialogKind::FileType)},
      {"Ctrl+Shift+S saves all", Qt::CTRL | Qt::SHIFT | Qt::Key_S, false,
       asked(DialogKind::Folder)},
      {"F1 shows the guide", QKeyCombination(Qt::Key_F1), false,
       [](MainWindowFixture& f) {
         return !f.m_dialogs.m_documents.empty() || f.Window().HelpWindow() != nullptr;
       }},
      {"F5 starts", QKeyCombination(Qt::Key_F5), false,
       [](MainWindowFixture& f) {
         return f.GetSession().m_log.Text().find("FIAD stored as: TAPE1") != std::string::npos;
       }},
      {"Delete deletes the selected FIAD", QKeyCombination(Qt::Key_Delete), true,
       [](MainWindowFixture& f) { return ListTexts(f.Window().FiadListBox()) == QStringList(); }},
      {"Enter views it", QKeyCombination(Qt::Key_Return), true,
       [&closer](MainWindowFixture&) {
         return closer && closer->m_seen == QLatin1String("tavlin::ListingWindow");
       }},
      {"Ctrl+Q leaves", Qt::CTRL | Qt::Key_Q, false,
       [](MainWindowFixture& f) { return !f.Window().isVisible(); }},
  };
  for (const Case& c : cases) {
    MainWindowFixture f;
    f.Show();
    MainWindow& w = f.Window();
    f.GetSession().m_settings.m_skipTime = 0;
    w.OpenPath(m_recording.toStdString());
    w.OpenPath(m_fiadA.toStdString());  // selected: the list had no selection
    QCOMPARE(w.SelectedItem(), 0);
    closer = std::make_unique<ModalCloser>();
    QWidget* target = c.m_onList ? static_cast<QWidget*>(w.FiadListBox()) : &w;
    if (c.m_onList) w.FiadListBox()->setFocus();
    QTest::keyClick(target, c.m_key.key(), c.m_key.keyboardModifiers());
    QVERIFY2(c.m_done(f), c.m_what);
    closer.reset();
  }
}

void DesktopTest::DoubleClickViewsTheFiad() {
  MainWindowFixture f;
  f.Show();
  MainWindow& w = f.Window();
  w.OpenPath(m_fiadB.toStdString());
  ModalCloser closer;
  FiadTable* list = w.FiadListBox();
  const QPoint where = list->visualRect(list->Model()->index(0, 0)).center();
  // A double click as a mouse makes it: a press and release, then the second
  // press that the system reports as a double click.
  QTest::mousePress(list->viewport(), Qt::LeftButton, {}, where);
  QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, where);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, where);
  QCOMPARE(closer.m_seen, QStringLiteral("tavlin::ListingWindow"));
}

// A recording and two FIADs dropped together: the recording is loaded as
// Open loads it and the FIADs join the list one after the other.
void DesktopTest::DroppedFilesOpenAsOpenDoes() {
  MainWindowFixture f;
  f.Show();
  MainWindow& w = f.Window();
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(m_recording), QUrl::fromLocalFile(m_fiadA),
                QUrl::fromLocalFile(m_fiadB), QUrl(QStringLiteral("https://example.com/x.wav"))});
  const DropAnswer dropped = DropOn(w, data);
  QVERIFY(dropped.m_entered);
  QVERIFY(dropped.m_dropped);

  QCOMPARE(w.WavNameField()->text(), QStringLiteral("watched tape.wav"));
  QCOMPARE(f.GetSession().m_run.m_wavPath, m_recording.toStdString());
  QVERIFY(w.StartButton()->isEnabled());
  QCOMPARE(ListTexts(w.FiadListBox()), QStringList({"BETA", "ALPHA"}));
  QVERIFY(f.m_dialogs.m_calls.empty());

  // Nothing but a folder or a remote address: not taken.
  QMimeData other;
  other.setUrls({QUrl::fromLocalFile(m_dir.path()), QUrl(QStringLiteral("https://example.com/"))});
  QVERIFY(!DropOn(w, other).m_entered);
}

void DesktopTest::SettingsSurviveARestartAndStartFresh() {
  ProfileFile profile;
  QTemporaryDir saved;
  QVERIFY(saved.isValid());
  {
    MainWindowFixture f(profile.Path());
    f.Show();
    MainWindow& w = f.Window();
    // A run under Auto left measured levels; OK must keep Auto, not them.
    f.GetSession().m_settings.m_volumeUpper = 0.5f;
    f.GetSession().m_settings.m_volumeLower = -0.4f;
    {
      const ModalWatcher ok([](QWidget* modal) {
        auto* tuning = qobject_cast<TuningDialog*>(modal);
        tuning->SkipTimeSpin()->setValue(0);
        tuning->ToleranceSpin()->setValue(55);
        tuning->OkButton()->click();
      });
      w.TuningAction()->trigger();
    }
    {
      const ModalWatcher cancel([](QWidget* modal) {  // Cancel keeps nothing
        auto* tuning = qobject_cast<TuningDialog*>(modal);
        tuning->ToleranceSpin()->setValue(300);
        tuning->CancelButton()->click();
      });
      w.TuningAction()->trigger();
    }
    {
      const ModalWatcher ok([](QWidget* modal) {
        FindByText<QCheckBox>(modal, QStringLiteral("Show Records."))->setChecked(true);
        FindByText<QPushButton>(modal, QStringLiteral("OK"))->click();
      });
      w.OptionsAction()->trigger();
    }
    // A FIAD saved into a folder.
    w.OpenPath(m_fiadA.toStdString());
    f.m_dialogs.m_paths = {saved.filePath("alpha-out.fiad").toStdString()};
    w.SaveAsAction()->trigger();
    QVERIFY(QFileInfo::exists(saved.filePath("alpha-out.fiad")));
    w.close();
  }

  MainWindowFixture again(profile.Path());
  const TuningSettings& s = again.GetSession().m_settings;
  QCOMPARE(TuningValue(s, "skip-time"), 0);
  QCOMPARE(TuningValue(s, "tolerance"), 55);
  QVERIFY(s.m_autoVolume);
  QCOMPARE(s.m_volumeUpper, kAutoVolumeUpper);
  QCOMPARE(s.m_volumeLower, kAutoVolumeLower);
  QVERIFY(again.GetSession().m_listing.m_showRecords);
  again.Window().OpenPath(m_fiadB.toStdString());
  again.Window().SaveAsAction()->trigger();
  const std::vector<DialogCall> chooser = again.m_dialogs.CallsOf(DialogKind::SaveFile);
  QCOMPARE(chooser.size(), size_t{1});
  QCOMPARE(QString::fromStdString(chooser[0].m_default),
           QDir(saved.path()).filePath(QStringLiteral("BETA.fiad")));

  // A fresh profile starts at the start-up values.
  MainWindowFixture fresh;
  for (const TuningField& field : TuningFields()) {
    QCOMPARE(field.m_get(fresh.GetSession().m_settings), field.Default());
  }
  QVERIFY(fresh.GetSession().m_settings.m_autoVolume);
  QVERIFY(!fresh.GetSession().m_listing.m_showRecords);
}

void DesktopTest::ExitAsksOnceAboutDecodedFiadsNeverSaved() {
  struct Case {
    const char* m_what;
    bool m_decode;
    bool m_savedAs;
    std::deque<UnsavedChoice> m_answers;
    bool m_asked;
    bool m_closed;
  };
  const Case cases[] = {
      {"only FIADs opened from files", false, false, {}, false, true},
      {"decoded, then Cancel", true, false, {UnsavedChoice::Cancel}, true, false},
      {"decoded, then Discard", true, false, {UnsavedChoice::Discard}, true, true},
      {"decoded, then Save All", true, false, {UnsavedChoice::SaveAll}, true, true},
      {"decoded and saved with Save As", true, true, {}, false, true},
  };
  for (const Case& c : cases) {
    QTemporaryDir folder;
    MainWindowFixture f;
    f.Show();
    MainWindow& w = f.Window();
    w.OpenPath(m_fiadA.toStdString());
    if (c.m_decode) Convert(f);
    if (c.m_savedAs) {
      w.FiadListBox()->setCurrentRow(0);  // TAPE1
      f.m_dialogs.m_paths = {folder.filePath("tape1").toStdString()};
      w.SaveAsAction()->trigger();
    }
    f.m_dialogs.Forget();
    f.m_dialogs.m_unsaved = c.m_answers;
    f.m_dialogs.m_paths = {folder.path().toStdString() + "/"};  // Save All's folder
    QSignalSpy closed(&w, &MainWindow::Closed);
    w.ExitAction()->trigger();

    const std::vector<DialogCall> questions = f.m_dialogs.CallsOf(DialogKind::Unsaved);
    QCOMPARE(questions.size(), size_t{c.m_asked ? 1u : 0u});
    if (c.m_asked) {
      QVERIFY2(QString::fromStdString(questions[0].m_text).contains("TAPE1"), c.m_what);
      QVERIFY2(!QString::fromStdString(questions[0].m_text).contains("ALPHA"), c.m_what);
    }
    QVERIFY2((closed.count() == 1) == c.m_closed, c.m_what);
    QVERIFY2(w.isVisible() != c.m_closed, c.m_what);
    if (c.m_answers == std::deque<UnsavedChoice>{UnsavedChoice::SaveAll}) {
      QVERIFY2(QFileInfo::exists(folder.filePath("TAPE1.FIAD")), c.m_what);
    }
  }
}

void DesktopTest::HintExplainsARunThatStoredNothing() {
  MainWindowFixture f;
  f.Show();
  MainWindow& w = f.Window();
  const int plainHeight = w.height();
  QVERIFY(w.HintLabel()->isHidden());

  w.OpenPath(m_silence.toStdString());
  QVERIFY2(f.m_dialogs.m_calls.empty(), qPrintable(f.m_dialogs.Messages().join("\n")));
  QTest::mouseClick(w.StartButton(), Qt::LeftButton);  // returns when the run has ended
  QVERIFY2(f.GetSession().m_log.Text().find("End of Wav File") != std::string::npos,
           f.GetSession().m_log.Text().c_str());
  QLabel* hint = w.HintLabel();
  QVERIFY(hint->isVisible());
  QVERIFY(hint->text().startsWith(QStringLiteral("No file was completed.")));
  QCOMPARE(w.height(), plainHeight + hint->height());
  QVERIFY(hint->geometry().top() >= w.ProgressBar()->geometry().bottom());
  QVERIFY(w.ClientArea()->rect().contains(hint->geometry()));
  // The log says only what it always says.
  QVERIFY(f.GetSession().m_log.Text().find("No file was completed") == std::string::npos);

  // A run that stores its file says nothing; the next Open hides the line too.
  f.GetSession().m_settings.m_skipTime = 0;
  w.OpenPath(m_recording.toStdString());
  QVERIFY(hint->isHidden());
  QCOMPARE(w.height(), plainHeight);
  QTest::mouseClick(w.StartButton(), Qt::LeftButton);
  QVERIFY(hint->isHidden());
  QCOMPARE(ListTexts(w.FiadListBox()), QStringList({"TAPE1"}));
}

// A recording cut short in its last record: nothing is stored (Start stores
// only whole files), and the line under the converter says what happened.
void DesktopTest::HintSaysWhereACutRecordingEnds() {
  MainWindowFixture f;
  f.Show();
  MainWindow& w = f.Window();
  f.GetSession().m_settings.m_skipTime = 0;
  w.OpenPath(m_cut.toStdString());
  QTest::mouseClick(w.StartButton(), Qt::LeftButton);
  QVERIFY(w.HintLabel()->isVisible());
  QCOMPARE(w.HintLabel()->text(),
           QStringLiteral("The recording ends in record 3 of 3; 2 records were read; "
                          "Project > Recover keeps them."));
  QCOMPARE(ListTexts(w.FiadListBox()), QStringList());
}

// --help, --version and a wrong option are answered before Qt starts, so no
// display is needed; Qt's own options (and their values) are passed over.
void DesktopTest::TheCommandLineIsReadWithoutADisplay() {
  QProcessEnvironment headless = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    headless.remove(QString::fromLatin1(name));
  }
  const struct {
    QStringList m_args;
    int m_exit;
    QString m_out;  // the start of standard output
    QString m_err;  // the start of standard error
  } cases[] = {
      {{"--help"}, 0, "usage: tavlin [--reset-settings] [--] [FILE...]\n", ""},
      {{"-platform", "offscreen", "-style=fusion", "--help"}, 0, "usage: tavlin", ""},
      {{"--version"}, 0, "tavlin 0.97b\n", ""},
      {{"--bogus", "x.wav"}, 2, "", "tavlin: unknown option --bogus\n\nusage: tavlin"},
  };
  for (const auto& c : cases) {
    const QString what = c.m_args.join(' ');
    QProcess tavlin;
    tavlin.setProcessEnvironment(headless);
    tavlin.start(QStringLiteral(TAVLIN_APP_PATH), c.m_args);
    QVERIFY2(tavlin.waitForFinished(20000), qPrintable(what));
    QVERIFY2(tavlin.exitStatus() == QProcess::NormalExit, qPrintable(what));
    QCOMPARE(tavlin.exitCode(), c.m_exit);
    const QString out = QString::fromUtf8(tavlin.readAllStandardOutput());
    const QString err = QString::fromUtf8(tavlin.readAllStandardError());
    QVERIFY2(c.m_out.isEmpty() ? out.isEmpty() : out.startsWith(c.m_out),
             qPrintable(what + ": " + out));
    QVERIFY2(c.m_err.isEmpty() ? err.isEmpty() : err.startsWith(c.m_err),
             qPrintable(what + ": " + err));
  }
  // Asked for and not written (a full disk): it fails as every output does.
  for (const char* asked : {"--help", "--version"}) {
    QProcess tavlin;
    tavlin.setProcessEnvironment(headless);
    tavlin.setStandardOutputFile(QStringLiteral("/dev/full"));
    tavlin.start(QStringLiteral(TAVLIN_APP_PATH), {QString::fromLatin1(asked)});
    QVERIFY(tavlin.waitForFinished(20000));
    QCOMPARE(tavlin.exitCode(), 1);
  }
}

// A name prompt cancelled during a store ends it: the list keeps what it
// had and the log says the FIAD was not stored.
void DesktopTest::CancelledNamePromptStoresNothing() {
  MainWindowFixture f;
  f.Show();
  MainWindow& w = f.Window();
  w.OpenPath(m_fiadA.toStdString());
  f.m_dialogs.Forget();
  w.OpenPath(m_fiadA.toStdString());  // the same name again: a new name is asked
  QCOMPARE(f.m_dialogs.CallsOf(DialogKind::InputText).size(), size_t{1});
  QCOMPARE(ListTexts(w.FiadListBox()), QStringList({"ALPHA"}));
  const std::string log = f.GetSession().m_log.Text();
  QVERIFY(log.ends_with("\r\nFIAD not stored.\r\n"));
  QVERIFY(w.LogBox()->toPlainText().endsWith(QStringLiteral("\nFIAD not stored.\n")));
}

// A chooser that starts in /proc or /sys can hang listing it: such a folder
// is neither remembered nor offered, and the folder remembered before stays.
void DesktopTest::SystemFoldersAreNeverRemembered() {
  ProfileFile profile;
  Preferences preferences(profile.Path());
  QTemporaryDir home;
  preferences.RememberFolder(FolderUse::Open, home.path());
  for (const QString& system : {QStringLiteral("/proc"), QStringLiteral("/proc/self"),
                                QStringLiteral("/sys/kernel"), QStringLiteral("/dev")}) {
    if (!QFileInfo(system).isDir()) continue;
    preferences.RememberFolder(FolderUse::Open, system);
    preferences.RememberFile(FolderUse::SaveAs, system + QStringLiteral("/x"));
    QCOMPARE(preferences.Folder(FolderUse::Open), QDir::cleanPath(home.path()));
    QCOMPARE(preferences.Folder(FolderUse::SaveAs), QDir::cleanPath(home.path()));
  }
  // Written into the settings by hand, it is not offered either.
  QSettings settings(profile.Path(), QSettings::IniFormat);
  settings.setValue(QStringLiteral("folders/import"), QStringLiteral("/proc"));
  settings.setValue(QStringLiteral("folders/last"), QStringLiteral("/proc"));
  settings.sync();
  Preferences reread(profile.Path());
  QCOMPARE(reread.Folder(FolderUse::Import), QString());
}

QTEST_MAIN(DesktopTest)
#include "DesktopTest.moc"
