// File > Import BASIC Text… and a dropped .bas or .txt file: the program
// text is tokenised into a FIAD that joins the list under the name asked as
// Rename asks it; a text with an error ends in a message box and stores
// nothing.
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QUrl>

#include "GuiTestSupport.h"
#include "session/ProgramText.h"

using namespace tavlin;
using namespace tavlin::test;

class ImportTextTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void ImportsATextUnderTheNameGiven();
  void ATextWithAnErrorIsRefused();
  void DroppedTextFilesAreImported();
  void CancelledChooserOrNameChangesNothing();

 private:
  QString Text(const QString& name, const QByteArray& text);

  std::unique_ptr<MainWindowFixture> m_f;
  std::unique_ptr<QTemporaryDir> m_dir;
};

void ImportTextTest::init() {
  m_f = std::make_unique<MainWindowFixture>();
  m_dir = std::make_unique<QTemporaryDir>();
  QVERIFY(m_dir->isValid());
}

QString ImportTextTest::Text(const QString& name, const QByteArray& text) {
  const QString path = m_dir->filePath(name);
  if (!WriteBytes(path, text)) qFatal("cannot write the text");
  return path;
}

void ImportTextTest::ImportsATextUnderTheNameGiven() {
  MainWindow& w = m_f->Window();
  QAction* import = FindMenuItem(w.menuBar(), "File", "Import BASIC Text…");
  QVERIFY(import);
  QCOMPARE(import, w.ImportTextAction());
  m_f->m_dialogs.m_paths.push_back(
      Text("space race.bas", "10 CALL CLEAR\n20 PRINT \"GO!\"\n30 GOTO 20\n").toStdString());
  m_f->m_dialogs.m_texts.push_back("RACE");
  import->trigger();

  const std::vector<DialogCall> chooser = m_f->m_dialogs.CallsOf(DialogKind::OpenFile);
  QCOMPARE(chooser.size(), size_t{1});
  QCOMPARE(chooser[0].m_title, std::string("Import BASIC Text"));
  QCOMPARE(chooser[0].m_filter, std::string("BASIC Text | *.txt *.bas|All Files | *.*"));
  const std::vector<DialogCall> asked = m_f->m_dialogs.CallsOf(DialogKind::InputText);
  QCOMPARE(asked.size(), size_t{1});
  QCOMPARE(asked[0].m_title, std::string("Enter name for FIAD"));
  QCOMPARE(asked[0].m_text, std::string("Enter new name of FIAD (10 chars max)"));
  QCOMPARE(asked[0].m_default, std::string("SPACERACE"));
  QCOMPARE(ListTexts(w.FiadListBox()), QStringList({"RACE"}));
  QVERIFY(w.LogBox()->toPlainText().contains("FIAD stored as: RACE"));
  QVERIFY(w.LogBox()->toPlainText().contains("space race.bas: 3 lines of TI BASIC"));
  QVERIFY(m_f->m_dialogs.CallsOf(DialogKind::Message).empty());
}

void ImportTextTest::ATextWithAnErrorIsRefused() {
  MainWindow& w = m_f->Window();
  m_f->m_dialogs.m_paths.push_back(Text("bad.txt", "10 PRINT \"A\n20 END\n").toStdString());
  w.ImportTextAction()->trigger();
  QCOMPARE(m_f->m_dialogs.Messages(),
           QStringList({QString::fromStdString(std::string(kImportTitle)) +
                        "|The text was not stored as a program:\r\n\r\n"
                        "bad.txt:1:10: line 10: the string has no closing quote\r\n"}));
  QVERIFY(m_f->m_dialogs.CallsOf(DialogKind::InputText).empty());
  QCOMPARE(w.FiadListBox()->count(), 0);
}

void ImportTextTest::DroppedTextFilesAreImported() {
  m_f->Show();
  MainWindow& w = m_f->Window();
  m_f->m_dialogs.m_texts = {"ONE", "TWO"};
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(Text("one.BAS", "10 PRINT 1\n")),
                QUrl::fromLocalFile(Text("two.txt", "10 PRINT 2\r\n"))});
  QVERIFY(DropOn(w, data).m_dropped);
  QCOMPARE(ListTexts(w.FiadListBox()), QStringList({"TWO", "ONE"}));
}

void ImportTextTest::CancelledChooserOrNameChangesNothing() {
  MainWindow& w = m_f->Window();
  w.ImportTextAction()->trigger();  // the chooser answers nothing
  QCOMPARE(m_f->m_dialogs.CallsOf(DialogKind::InputText).size(), size_t{0});
  m_f->m_dialogs.m_paths.push_back(Text("game.txt", "10 END\n").toStdString());
  w.ImportTextAction()->trigger();  // the name question is cancelled
  QCOMPARE(m_f->m_dialogs.CallsOf(DialogKind::InputText).size(), size_t{1});
  QCOMPARE(w.FiadListBox()->count(), 0);
  QVERIFY(m_f->m_dialogs.CallsOf(DialogKind::Message).empty());
}

QTEST_MAIN(ImportTextTest)
#include "ImportTextTest.moc"
