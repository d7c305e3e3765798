// Save As from the main window, and the Delete and Rename buttons: the FIAD
// file written byte for byte, the WAV recording with its progress window, a
// failed write reported, and the list box following every change.
#include <QEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <span>

#include "GuiTestSupport.h"
#include "ProgressWindow.h"
#include "QtHost.h"
#include "fiad/FiadFile.h"
#include "fiad/FiadList.h"
#include "synth/SaveWav.h"

using namespace tavlin;
using namespace tavlin::test;

namespace {

bool StoreFiad(MainWindowFixture& f, const QByteArray& bytes, const std::string& fileName) {
  return test::StoreFiad(f.GetSession(), f.Window().GetHost(), bytes, fileName);
}

// Watches the progress windows that appear: title, range and the last value.
class ProgressWatcher : public QObject {
 public:
  ProgressWatcher() { qApp->installEventFilter(this); }
  ~ProgressWatcher() override { qApp->removeEventFilter(this); }
  QStringList m_shown;
  int m_maximum = -1;
  int m_lastValue = -1;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* window = qobject_cast<ProgressWindow*>(watched);
    if (window && event->type() == QEvent::Show) {
      m_shown << window->windowTitle();
      m_maximum = window->Bar()->maximum();
    }
    if (window && event->type() == QEvent::Hide) m_lastValue = window->Bar()->value();
    return false;
  }
};

}  // namespace

class SaveAsTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void SavesTheFiadByteForByteOverALongerFile();
  void SavesTheWavThroughTheSavingWavWindow();
  void ReportsAWriteThatFails();
  void CancelledChooserWritesNothing();
  void DoesNothingWithoutASelection();
  void DeleteRemovesTheSelectedFiad();
  void RenameWarnsOfAnExistingNameAndAsksAgain();

 private:
  std::unique_ptr<MainWindowFixture> m_f;
  std::unique_ptr<QTemporaryDir> m_dir;
  QByteArray m_game;
};

void SaveAsTest::init() {
  m_f = std::make_unique<MainWindowFixture>();
  m_dir = std::make_unique<QTemporaryDir>();
  QVERIFY(m_dir->isValid());
  m_game = PlainFiadBytes("GAME", 3, 64);  // 9 records
  QVERIFY(StoreFiad(*m_f, m_game, "game"));
  QVERIFY(StoreFiad(*m_f, PlainFiadBytes("CHESS", 1, 0, 9), "chess"));
  QCOMPARE(ListTexts(m_f->Window().FiadListBox()), QStringList({"CHESS", "GAME"}));
  m_f->m_dialogs.Forget();
}

void SaveAsTest::SavesTheFiadByteForByteOverALongerFile() {
  MainWindow& w = m_f->Window();
  const QString target = m_dir->filePath("out.fiad");
  QVERIFY(WriteBytes(target, QByteArray(20000, 'x')));
  ClickListItem(w.FiadListBox(), 1);
  m_f->m_dialogs.m_fileTypes = {FileTypeChoice::Fiad};
  m_f->m_dialogs.m_paths = {target.toStdString()};
  QTest::mouseClick(w.SaveButton(), Qt::LeftButton);

  QCOMPARE(ReadBytes(target), m_game);
  const std::vector<DialogCall> choosers = m_f->m_dialogs.CallsOf(DialogKind::SaveFile);
  QCOMPARE(choosers.size(), size_t{1});
  QCOMPARE(choosers[0].m_title, std::string("Tavlin -  Save TI FIAD File GAME"));
  QCOMPARE(QtFilters(choosers[0].m_filter),
           QStringList({"FIADs (*.fiad *.tfi *.tifiles)", "All files (*)"}));
  QCOMPARE(choosers[0].m_firstShown, 2);
  QCOMPARE(choosers[0].m_default, std::string("GAME.fiad"));  // no folder remembered yet
  QVERIFY(m_f->m_dialogs.Messages().isEmpty());
}

void SaveAsTest::SavesTheWavThroughTheSavingWavWindow() {
  MainWindow& w = m_f->Window();
  ClickListItem(w.FiadListBox(), 1);
  m_f->m_dialogs.m_fileTypes = {FileTypeChoice::Wav};
  m_f->m_dialogs.m_paths = {m_dir->filePath("game").toStdString()};  // ".wav" is added
  ProgressWatcher watcher;
  w.SaveAsAction()->trigger();

  const std::vector<DialogCall> choosers = m_f->m_dialogs.CallsOf(DialogKind::SaveFile);
  QCOMPARE(choosers.size(), size_t{1});
  QCOMPARE(choosers[0].m_title, std::string("Tavlin - Save TI Wav File GAME"));
  QCOMPARE(choosers[0].m_filter, std::string("Wav File | *.wav|All Files | *.*"));
  QCOMPARE(choosers[0].m_firstShown, 1);
  QCOMPARE(watcher.m_shown, QStringList({"Saving Wav"}));
  QCOMPARE(watcher.m_maximum, 64 * 9);
  QCOMPARE(watcher.m_lastValue, 64 * 8 + 1);  // set before the last record

  // The same recording as the core writes for this FIAD.
  const QByteArray written = ReadBytes(m_dir->filePath("game.wav"));
  QCOMPARE(written.size(), 44 + 197376 + 37888 * 9);
  const std::string reference = m_dir->filePath("reference.wav").toStdString();
  const Session& session = m_f->GetSession();
  const int slot = FindSlotByName(session.m_fiads, "GAME");
  QVERIFY(SaveWav(session.m_settings, session.m_fiads.m_slots[slot].m_fiad, reference));
  QVERIFY(written == ReadBytes(QString::fromStdString(reference)));
  QVERIFY(m_f->m_dialogs.Messages().isEmpty());
}

void SaveAsTest::ReportsAWriteThatFails() {
  MainWindow& w = m_f->Window();
  const QString target = m_dir->filePath("no such folder/out.fiad");
  ClickListItem(w.FiadListBox(), 1);
  m_f->m_dialogs.m_fileTypes = {FileTypeChoice::Fiad};
  m_f->m_dialogs.m_paths = {target.toStdString()};
  QTest::mouseClick(w.SaveButton(), Qt::LeftButton);
  const QStringList messages = m_f->m_dialogs.Messages();
  QCOMPARE(messages.size(), 1);
  QVERIFY2(messages[0].startsWith("Tavlin - File Error!|Cannot write \"" + target + "\""),
           qPrintable(messages[0]));
  QVERIFY(!QFile::exists(target));

  // The same for a recording.
  m_f->m_dialogs.Forget();
  m_f->m_dialogs.m_fileTypes = {FileTypeChoice::Wav};
  m_f->m_dialogs.m_paths = {m_dir->filePath("no such folder/out").toStdString()};
  QTest::mouseClick(w.SaveButton(), Qt::LeftButton);
  QCOMPARE(m_f->m_dialogs.Messages().size(), 1);
  QVERIFY(m_f->m_dialogs.Messages()[0].startsWith("Tavlin - File Error!|Cannot write"));
}

void SaveAsTest::CancelledChooserWritesNothing() {
  MainWindow& w = m_f->Window();
  ClickListItem(w.FiadListBox(), 0);
  for (FileTypeChoice choice : {FileTypeChoice::Fiad, FileTypeChoice::Wav}) {
    m_f->m_dialogs.m_fileTypes = {choice};
    QTest::mouseClick(w.SaveButton(), Qt::LeftButton);  // the chooser answers empty
  }
  QCOMPARE(m_f->m_dialogs.CallsOf(DialogKind::SaveFile).size(), size_t{2});
  QVERIFY(m_f->m_dialogs.Messages().isEmpty());
  QVERIFY(QDir(m_dir->path()).isEmpty());
}

void SaveAsTest::DoesNothingWithoutASelection() {
  MainWindow& w = m_f->Window();
  w.FiadListBox()->clearSelection();
  QVERIFY(!w.SaveAsAction()->isEnabled());
  w.OnSaveAs();
  w.OnDelete();
  w.OnRename();
  QVERIFY(m_f->m_dialogs.m_calls.empty());
  QCOMPARE(ListTexts(w.FiadListBox()), QStringList({"CHESS", "GAME"}));
}

void SaveAsTest::DeleteRemovesTheSelectedFiad() {
  MainWindow& w = m_f->Window();
  ClickListItem(w.FiadListBox(), 0);
  QTest::mouseClick(w.DeleteButton(), Qt::LeftButton);
  QCOMPARE(ListTexts(w.FiadListBox()), QStringList({"GAME"}));
  QCOMPARE(FindSlotByName(m_f->GetSession().m_fiads, "CHESS"), -1);
  QVERIFY(m_f->m_dialogs.m_calls.empty());  // no confirmation is asked
  QCOMPARE(w.SelectedItem(), -1);
  QVERIFY(!w.DeleteButton()->isEnabled());  // the rules follow the empty selection
}

void SaveAsTest::RenameWarnsOfAnExistingNameAndAsksAgain() {
  MainWindow& w = m_f->Window();
  ClickListItem(w.FiadListBox(), 1);  // GAME
  m_f->m_dialogs.m_texts = {"CHESS", "GAME2  "};
  QTest::mouseClick(w.RenameButton(), Qt::LeftButton);

  const std::vector<DialogCall> questions = m_f->m_dialogs.CallsOf(DialogKind::InputText);
  QCOMPARE(questions.size(), size_t{2});
  QCOMPARE(questions[0].m_title, std::string("Enter name for FIAD"));
  QCOMPARE(questions[0].m_text, std::string("Enter new name of FIAD (10 chars max)"));
  QCOMPARE(questions[0].m_default, std::string("GAME"));
  QCOMPARE(questions[1].m_default, std::string("CHESS"));  // the last answer
  QCOMPARE(m_f->m_dialogs.Messages(),
           QStringList({"Tavlin - Warning|FIAD with that name exists!"}));
  QCOMPARE(ListTexts(w.FiadListBox()), QStringList({"CHESS", "GAME2"}));
  QCOMPARE(w.SelectedItem(), 1);  // the renamed FIAD stays selected
  QVERIFY(w.SaveButton()->isEnabled());
  QVERIFY(FindSlotByName(m_f->GetSession().m_fiads, "GAME2") > 0);
}

QTEST_MAIN(SaveAsTest)
#include "SaveAsTest.moc"
