// The log box follows the conversion log: after every show its text is the
// log as ToDisplay reads it, and a log that has only grown is taken as its new
// tail alone (no text removed, no paragraph added beyond the tail's own),
// whatever the tail begins or ends with. During a run the box follows at the
// frames and shows the whole log at the end.
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>

#include "GuiTestSupport.h"
#include "QtHost.h"
#include "synth/SaveWav.h"

using namespace tavlin;
using namespace tavlin::test;

namespace {

// How the box must take a show.
enum class Taken {
  Tail,     // only the new tail is added
  Nothing,  // the log is as shown: the text stays
  Any,      // read anew or as a tail: only the text is checked
};

struct Show {
  const char* m_name;
  std::string m_log;
  Taken m_taken;
};

// What one show did to the box's document.
struct Change {
  int m_removed = 0;
  int m_added = 0;
  int m_count = 0;
};

}  // namespace

class LogBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void EveryShowLeavesTheLogInTheBox();
  void ARunShowsTheWholeLogAtItsEnd();
};

void LogBoxTest::EveryShowLeavesTheLogInTheBox() {
  const std::string ready = "** READY **\r\n";
  const std::string search = ready + "\r\nWav File:tape.wav\r\nPosition:1\r";  // CR LF split
  const std::string found = search + "\nLocating File sync\r\nReading Qty of Records.\r\n";
  const std::string record = found + "Find Data Mark. \r\nRec #1 copy A. #1 OK ";
  const std::string named = record + "\r\nWav File:caf\xC3\xA9.wav\r\n";  // UTF-8
  const std::string cut = named + "Wav File:caf\xC3";  // the name cut inside a character
  const std::string whole = cut + "\xA9" + "2.wav\r\n";
  const std::string latin = whole + "Wav File:caf\xE9.wav\r\n";  // not UTF-8: read byte by byte
  const std::string more = latin + "\xC3\xA9 and \xEF\xBB\xBF still byte by byte\r\n";
  const std::string bom = named + "\xEF\xBB\xBF" + "after a byte order mark\r\n";
  const std::string overlong = bom + "\xC0\xAF not UTF-8\r\n";
  const Show shows[] = {
      {"first show", ready, Taken::Any},
      {"a tail ending in CR", search, Taken::Tail},
      {"a tail starting with LF", found, Taken::Tail},
      {"the same log again", found, Taken::Nothing},
      {"a tail ending in a blank", record, Taken::Tail},
      {"a UTF-8 name", named, Taken::Tail},
      {"a character cut in two", cut, Taken::Any},
      {"the character completed", whole, Taken::Any},
      {"a byte that is not UTF-8", latin, Taken::Any},
      {"more after it", more, Taken::Tail},
      {"Clear", ready, Taken::Any},
      {"a log grown from the one before Clear", named, Taken::Any},
      {"a tail starting with a byte order mark", bom, Taken::Any},
      {"an overlong sequence", overlong, Taken::Any},
      {"a log changed before its end", "** READY **\r\nWav File:tape.wav", Taken::Any},
      {"a tail of tabs and blank lines", "** READY **\r\nWav File:tape.wav\t\r\n\r\n\r\n",
       Taken::Tail},
  };

  MainWindowFixture f;
  MainWindow& w = f.Window();
  QTextDocument* document = w.LogBox()->document();
  Change change;
  connect(document, &QTextDocument::contentsChange, [&change](int, int removed, int added) {
    change.m_removed += removed;
    change.m_added += added;
    ++change.m_count;
  });
  std::string before;
  for (const Show& show : shows) {
    change = Change{};
    const int lengthBefore = document->characterCount();
    w.ShowLogText(show.m_log);
    QVERIFY2(w.LogBox()->toPlainText() == ToDisplay(show.m_log), show.m_name);
    if (show.m_taken == Taken::Tail) {
      // The tail as the whole log reads it.
      const qsizetype tail = ToDisplay(show.m_log).size() - ToDisplay(before).size();
      QVERIFY2(change.m_removed == 0, show.m_name);
      QVERIFY2(change.m_added == tail, show.m_name);
      QVERIFY2(document->characterCount() == lengthBefore + tail, show.m_name);
    }
    if (show.m_taken == Taken::Nothing) QVERIFY2(change.m_count == 0, show.m_name);
    before = show.m_log;
  }
}

void LogBoxTest::ARunShowsTheWholeLogAtItsEnd() {
  QTemporaryDir dir;
  QVERIFY(dir.isValid());
  const Fiad slot = ProgramFiad("SHOWN", test::RecordImage(4, [](int i) { return i * 5 + 3; }));
  const QString path = dir.filePath(QStringLiteral("shown.wav"));
  QVERIFY(SaveWav(TuningSettings{}, slot, path.toStdString()).IsOk());

  MainWindowFixture f;
  f.Show();
  MainWindow& w = f.Window();
  Session& session = f.GetSession();
  session.m_settings.m_skipTime = 0;
  session.m_run.m_wavPath = path.toStdString();
  w.ApplyEnablingRules();
  session.m_log.Reset(w.GetHost());  // as Open leaves it
  // At every look at the window's events during the run, the box shows the
  // log as it stood at some earlier moment of the run.
  int looks = 0;
  int behind = 0;
  QTimer timer;
  timer.setInterval(0);
  connect(&timer, &QTimer::timeout, [&] {
    ++looks;
    const QString shown = w.LogBox()->toPlainText();
    behind += !ToDisplay(session.m_log.Text()).startsWith(shown);
  });
  timer.start();
  QTest::mouseClick(w.StartButton(), Qt::LeftButton);  // returns when the run has ended
  timer.stop();
  QVERIFY(looks > 10);
  QCOMPARE(behind, 0);
  QVERIFY(session.m_log.Text().find("FIAD stored as: TAPE1") != std::string::npos);
  QCOMPARE(w.LogBox()->toPlainText(), ToDisplay(session.m_log.Text()));
}

QTEST_MAIN(LogBoxTest)
#include "LogBoxTest.moc"
