// Save As of several selected FIADs as one tape: the question after the File
// Type window, the chooser of the tape's forms, the tape written in the
// table's order and read back by Recover; Cancel in the progress window and
// in the question, a FIAD too long for a tape and a name of no tape form.
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "GuiTestSupport.h"
#include "ProgressWindow.h"
#include "QtHost.h"
#include "fiad/FiadList.h"

using namespace tavlin;
using namespace tavlin::test;

namespace {

// A program of `records` tape records whose bytes tell it from the others.
Fiad Program(const char* name, int records, int seed) {
  std::vector<uint8_t> image(static_cast<size_t>(records) * kRecordBytes);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>((i * 31 + seed) & 0x7F);
  return ProgramFiad(name, image);
}

// Presses Cancel in the progress window as soon as the event loop runs: the
// window's loop takes the click before its work begins.
void CancelAtOnce(QtHost& host, QString& title) {
  QTimer::singleShot(0, [&host, &title] {
    if (ProgressWindow* progress = host.CurrentProgressWindow()) {
      title = progress->windowTitle();
      QTest::mouseClick(progress->CancelButton(), Qt::LeftButton);
    }
  });
}

}  // namespace

class SaveTapeTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void SeveralFiadsGoOntoOneTapeInTheTablesOrder();
  void CancelWritesNothingAndKeepsTheOldFile();
  void AFailedTapeNamesItsFile();
  void TheQuestionsButtonsGiveTheirAnswers();

 private:
  // Save As with every row selected, answered "Wav (Sound)", `tape` and `path`.
  void SaveAsTape(TapeChoice tape, const QString& path);
  QString Path(const QString& name) const { return m_dir->filePath(name); }

  std::unique_ptr<MainWindowFixture> m_f;
  std::unique_ptr<QTemporaryDir> m_dir;
  std::vector<Fiad> m_programs;
};

void SaveTapeTest::init() {
  m_f = std::make_unique<MainWindowFixture>();
  m_f->Show();
  m_dir = std::make_unique<QTemporaryDir>();
  QVERIFY(m_dir->isValid());
  m_programs = {Program("ALPHA", 2, 3), Program("BRAVO", 4, 5), Program("CHARLIE", 3, 9)};
  Session& session = m_f->GetSession();
  for (const Fiad& program : m_programs) {
    QVERIFY(AddFiadToList(session.m_fiads, session.m_log, m_f->Host(), Fiad(program)) > 0);
  }
  m_f->m_dialogs.Forget();
}

void SaveTapeTest::SaveAsTape(TapeChoice tape, const QString& path) {
  MainWindow& w = m_f->Window();
  std::vector<int> rows(w.FiadListBox()->count());
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<int>(i);
  w.FiadListBox()->SelectRows(rows);
  QCOMPARE(w.SelectedItems(), rows);
  m_f->m_dialogs.m_fileTypes.push_back(FileTypeChoice::Wav);
  m_f->m_dialogs.m_tapes.push_back(tape);
  if (!path.isEmpty()) m_f->m_dialogs.m_paths.push_back(path.toStdString());
  w.SaveAsAction()->trigger();
}

void SaveTapeTest::SeveralFiadsGoOntoOneTapeInTheTablesOrder() {
  MainWindow& w = m_f->Window();
  const QStringList order = ListTexts(w.FiadListBox());
  QCOMPARE(order.size(), 3);
  SaveAsTape(TapeChoice::OneTape, Path("box.tzx"));

  const std::vector<DialogCall> asked = m_f->m_dialogs.CallsOf(DialogKind::Tape);
  QCOMPARE(asked.size(), size_t{1});
  QVERIFY2(asked[0].m_text.find("Save the 3 selected FIADs as one tape") == 0,
           asked[0].m_text.c_str());
  QCOMPARE(m_f->m_dialogs.CallsOf(DialogKind::FileType).size(), size_t{1});
  QVERIFY(m_f->m_dialogs.CallsOf(DialogKind::Folder).empty());
  QVERIFY(m_f->m_dialogs.CallsOf(DialogKind::SaveFile).empty());  // it asks before replacing
  const std::vector<DialogCall> choosers =
      m_f->m_dialogs.CallsOf(DialogKind::SaveFileAskingReplace);
  QCOMPARE(choosers.size(), size_t{1});
  QCOMPARE(choosers[0].m_title, std::string("Tavlin - Save 3 FIADs as One Tape"));
  QCOMPARE(choosers[0].m_default, order.front().toStdString() + ".wav");
  QCOMPARE(choosers[0].m_filter,
           std::string("Tapes | *.wav *.flac *.tzx *.csw|WAV recording | *.wav|FLAC recording | "
                       "*.flac|Tape files | *.tzx *.csw|All files | *.*"));
  QCOMPARE(m_f->m_dialogs.Messages(), QStringList());
  QVERIFY(ReadBytes(Path("box.tzx")).startsWith("ZXTape!"));
  QCOMPARE(ListTexts(w.FiadListBox()), order);
  for (int row = 0; row < 3; ++row) {
    QCOMPARE(w.FiadListBox()->model()->index(row, FiadTableModel::kSaved).data().toString(),
             QStringLiteral("saved"));
  }

  // Recover reads the tape back: the three programs, in the table's order.
  MainWindowFixture reader;
  reader.m_dialogs.m_paths.push_back(Path("box.tzx").toStdString());
  reader.Window().OpenAction()->trigger();
  reader.Window().RecoverAction()->trigger();
  QCOMPARE(reader.m_dialogs.Messages(), QStringList());
  const FiadList& read = reader.GetSession().m_fiads;
  for (int i = 0; i < 3; ++i) {
    const std::string name = "TAPE" + std::to_string(i + 1);
    const int slot = FindSlotByName(read, name);
    QVERIFY2(slot > 0, name.c_str());
    const auto original = std::find_if(m_programs.begin(), m_programs.end(), [&](const Fiad& f) {
      return QString::fromStdString(f.m_name) == order[i];
    });
    QVERIFY(original != m_programs.end());
    QVERIFY2(read.m_slots[static_cast<size_t>(slot)].m_fiad.m_data == original->m_data,
             name.c_str());
  }
}

void SaveTapeTest::CancelWritesNothingAndKeepsTheOldFile() {
  MainWindow& w = m_f->Window();
  // The chooser asked and the user agreed to replace old.wav; then Cancel.
  QVERIFY(WriteBytes(Path("old.wav"), "kept"));
  QString cancelled;
  CancelAtOnce(m_f->Host(), cancelled);
  SaveAsTape(TapeChoice::OneTape, Path("old.wav"));
  QCOMPARE(cancelled, QStringLiteral("Saving Tape"));
  QCOMPARE(m_f->m_dialogs.Messages(), QStringList());  // a cancel needs no box
  QCOMPARE(ReadBytes(Path("old.wav")), QByteArray("kept"));
  QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList({"old.wav"}));
  QVERIFY(m_f->Host().CurrentProgressWindow() == nullptr);
  QCOMPARE(w.FiadListBox()->model()->index(0, FiadTableModel::kSaved).data().toString(), QString());

  // Cancel in the question, and in the chooser: nothing is asked further.
  m_f->m_dialogs.Forget();
  SaveAsTape(TapeChoice::Cancel, {});
  QVERIFY(m_f->m_dialogs.CallsOf(DialogKind::SaveFileAskingReplace).empty());
  QVERIFY(m_f->m_dialogs.CallsOf(DialogKind::Folder).empty());
  SaveAsTape(TapeChoice::OneTape, {});
  QCOMPARE(m_f->m_dialogs.CallsOf(DialogKind::SaveFileAskingReplace).size(), size_t{1});
  QCOMPARE(m_f->m_dialogs.Messages(), QStringList());
  QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList({"old.wav"}));
}

void SaveTapeTest::AFailedTapeNamesItsFile() {
  struct Case {
    const char* m_file;
    const char* m_reason;
  };
  const Case cases[] = {
      {"long.tzx", "LONG: This FIAD needs 257 records"},
      {"tape.txt", "a tape is a .wav, .flac, .tzx or .csw file"},
  };
  Session& session = m_f->GetSession();
  QVERIFY(AddFiadToList(session.m_fiads, session.m_log, m_f->Host(),
                        ProgramFiad("LONG", std::vector<uint8_t>(256 * 64 + 64, 1))) > 0);
  for (const Case& c : cases) {
    m_f->m_dialogs.Forget();
    SaveAsTape(TapeChoice::OneTape, Path(c.m_file));
    const QStringList boxes = m_f->m_dialogs.Messages();
    QCOMPARE(boxes.size(), 1);
    const QString expected = "Tavlin - File Error!|'" + Path(c.m_file) + "' was not written: ";
    QVERIFY2(boxes[0].startsWith(expected) && boxes[0].contains(QLatin1String(c.m_reason)),
             qPrintable(boxes[0]));
    QVERIFY(!QFile::exists(Path(c.m_file)));
  }
}

// The box the program shows for the question: each button its answer, One
// Tape the default.
void SaveTapeTest::TheQuestionsButtonsGiveTheirAnswers() {
  const struct {
    const char* m_button;  // as shown; empty: Return, the default button
    TapeChoice m_answer;
  } cases[] = {{"One Tape...", TapeChoice::OneTape},
               {"One Recording Each...", TapeChoice::EachRecording},
               {"Cancel", TapeChoice::Cancel},
               {"", TapeChoice::OneTape}};
  QtDialogs dialogs(&m_f->Window());
  for (const auto& c : cases) {
    QString pressed;
    QTimer::singleShot(0, [&pressed, &c] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr) return;
      pressed = modal->windowTitle();
      if (*c.m_button == '\0') {
        QTest::keyClick(modal, Qt::Key_Return);
      } else if (QAbstractButton* button = FindByText<QAbstractButton>(modal, c.m_button)) {
        button->click();
      }
    });
    QCOMPARE(dialogs.AskTape("Tavlin - Save As Tape", MainWindow::TapeQuestionText(3)), c.m_answer);
    QCOMPARE(pressed, QStringLiteral("Tavlin - Save As Tape"));
  }
}

QTEST_MAIN(SaveTapeTest)
#include "SaveTapeTest.moc"
