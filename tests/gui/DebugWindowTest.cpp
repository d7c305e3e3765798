// The Debug window driven offscreen: opening after a Debug conversion and from
// the menu, Auto Lock, a change of the record count, Debug Rec, the three ways
// out, and export and import through scripted choosers.
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BitRecognitionWindow.h"
#include "DebugWindow.h"
#include "FontFit.h"
#include "GuiTestSupport.h"
#include "MainWindow.h"
#include "core/Host.h"
#include "debug/DebugData.h"
#include "session/Session.h"
#include "synth/SaveWav.h"

using namespace tavlin;
using test::DialogKind;
using test::ScriptedDialogs;

namespace {

class MessageHost : public Host {
 public:
  void ShowMessage(const std::string& title, const std::string& text) override {
    m_messages.push_back(title + "|" + text);
  }
  std::vector<std::string> m_messages;
};

// Records 1..count: states cycling OK, BAD, Unknown; record 3k locked; copy A
// at 1000 x r.
void FillCapture(DebugCapture& capture, int count) {
  capture.m_capturedCount = static_cast<int16_t>(count);
  const RecordState states[] = {RecordState::Ok, RecordState::Bad, RecordState::Unknown};
  for (int r = 1; r <= kCaptureRecords; ++r) {
    for (int i = 1; i <= kRecordBytes; ++i) capture.m_recordBytes[r][i] = (r * 3 + i) & 0xFF;
    capture.m_recordState[r] = states[(r - 1) % 3];
    capture.m_recordLocked[r] = r % 3 == 0 ? 1 : 0;
    capture.m_copyAFilePos[r] = r <= count ? 1000 * r : 0;
  }
}

// One row of the list as text: box, state, record, position.
QStringList RowTexts(QTreeWidget* list, int row) {
  QTreeWidgetItem* item = list->topLevelItem(row);
  if (!item) return {};
  return {item->checkState(0) == Qt::Checked ? QStringLiteral("[x]") : QStringLiteral("[ ]"),
          item->text(1), item->text(2), item->text(3)};
}

void SelectRow(QTreeWidget* list, int row) {
  QTreeWidgetItem* item = list->topLevelItem(row);
  QVERIFY(item);
  const QRect rect = list->visualItemRect(item);
  // On the record number, away from the check box.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    QPoint(list->header()->sectionPosition(2) + 10, rect.center().y()));
  QVERIFY(item->isSelected());
}

void Tick(QTreeWidget* list, int row, bool ticked) {
  list->topLevelItem(row)->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
}

// Runs `act` on the Debug window as soon as it is the active modal window,
// while the code that opened it waits in its event loop.
void WhenDebugWindowOpens(const std::function<void(DebugWindow&)>& act) {
  auto* poll = new QTimer;
  poll->setInterval(0);
  QObject::connect(poll, &QTimer::timeout, [poll, act] {
    auto* window = qobject_cast<DebugWindow*>(QApplication::activeModalWidget());
    if (!window) return;
    poll->stop();
    poll->deleteLater();
    act(*window);
  });
  poll->start();
}

// The data bytes of a stored FIAD, and its sector count and EOF offset.
struct StoredFiad {
  int m_sectors = -1;
  int m_eof = -1;
  std::vector<int> m_data;
};
StoredFiad Stored(const Session& session, const std::string& name, int bytes) {
  StoredFiad fiad;
  const int slot = FindSlotByName(session.m_fiads, name);
  if (slot < 1) return fiad;
  const Fiad& stored = session.m_fiads.m_slots[slot].m_fiad;
  fiad.m_sectors = stored.m_sectors;
  fiad.m_eof = stored.m_eofOffset;
  for (int i = 0; i < bytes; ++i) fiad.m_data.push_back(DataByte(stored, static_cast<size_t>(i)));
  return fiad;
}

}  // namespace

class DebugWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    m_session = CreateSession();
    m_dialogs = std::make_unique<ScriptedDialogs>();
    m_host.m_messages.clear();
  }

  void controlsAndRows() {
    FillCapture(m_session->m_capture, 4);
    m_session->m_tape.m_byteStream[2] = 4;
    m_session->m_tape.m_byteStream[3] = 5;
    DebugWindow window(*m_session, m_host, *m_dialogs, false);
    QCOMPARE(window.windowTitle(), QStringLiteral("Tavlin - Debug"));
    // The boxes as drawn, times the window's factor for its font.
    const double factor = FitFactor(&window);
    QCOMPARE(window.size(), FitSize({384, 390}, factor));
    QVERIFY(window.windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!(window.windowFlags() & Qt::WindowMinimizeButtonHint));
    QCOMPARE(window.minimumSize(), window.size());  // the first size is the smallest
    QTreeWidget* list = window.RecordList();
    QCOMPARE(list->geometry(), FitRect({10, 60, 290, 320}, factor));
    const QStringList headers = {"Lock", "Checksum", "Record", "File Pos"};
    const int widths[] = {67, 70, 56, 76};
    for (int c = 0; c < 4; ++c) {
      QCOMPARE(list->headerItem()->text(c), headers[c]);
      QCOMPARE(list->columnWidth(c), widths[c]);
    }
    QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(list->topLevelItemCount(), 4);
    QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral(" Lock"));
    QCOMPARE(RowTexts(list, 0), QStringList({"[ ]", "OK", "1", "1000"}));
    QCOMPARE(RowTexts(list, 1), QStringList({"[ ]", "BAD", "2", "2000"}));
    QCOMPARE(RowTexts(list, 2), QStringList({"[x]", "Unknown", "3", "3000"}));
    QCOMPARE(RowTexts(list, 3), QStringList({"[ ]", "OK", "4", "4000"}));
    QCOMPARE(window.FirstHeaderCount()->text(), QStringLiteral("4"));
    QCOMPARE(window.SecondHeaderCount()->text(), QStringLiteral("5"));
    QCOMPARE(window.CountField()->value(), 4);
    QCOMPARE(window.CountField()->text(), QStringLiteral("4"));
    QCOMPARE(window.CountField()->minimum(), 1);
    QCOMPARE(window.CountField()->maximum(), 256);
    const struct {
      QPushButton* m_button;
      const char* m_text;
      QRect m_geometry;
      const char* m_tip;
    } buttons[] = {
        {window.ExportButton(), "Export", {310, 100, 65, 20}, "Export Debug Records."},
        {window.ImportButton(), "Import", {310, 130, 65, 20}, "Import Debug Records."},
        {window.AutoLockButton(), "Auto Lock", {310, 200, 65, 30}, "Auto lock all good records."},
        {window.DebugRecButton(),
         "Debug Rec",
         {310, 240, 65, 20},
         "Advanced manual Debug on selected record."},
        {window.OkButton(),
         "OK",
         {310, 310, 65, 30},
         "Store Debugging Information for Accumulation with later scans."},
        {window.StoreButton(),
         "Store FIAD",
         {310, 350, 65, 30},
         "Store current FIAD state accumulated so far."},
    };
    for (const auto& b : buttons) {
      QCOMPARE(test::Shown(b.m_button->text()), QString::fromLatin1(b.m_text));
      QCOMPARE(b.m_button->geometry(), FitRect(b.m_geometry, factor));
      QCOMPARE(b.m_button->toolTip(), QString::fromLatin1(b.m_tip));
      QVERIFY(b.m_button->isEnabled());
    }
    QCOMPARE(window.CountField()->toolTip(),
             QStringLiteral("Manually change number of records in this file."));
  }

  // At the end of a Debug conversion Export, Import and Debug Rec stay
  // disabled whatever the user does.
  void openedAfterAConversion() {
    FillCapture(m_session->m_capture, 5);
    DebugWindow window(*m_session, m_host, *m_dialogs, true);
    window.show();
    auto disabled = [&window] {
      return !window.ExportButton()->isEnabled() && !window.ImportButton()->isEnabled() &&
             !window.DebugRecButton()->isEnabled();
    };
    QVERIFY(disabled());
    SelectRow(window.RecordList(), 0);  // unticked: would enable Debug Rec otherwise
    QVERIFY(disabled());
    QTest::mouseClick(window.AutoLockButton(), Qt::LeftButton);
    window.CountField()->setValue(6);
    QVERIFY(disabled());
    QVERIFY(window.OkButton()->isEnabled() && window.StoreButton()->isEnabled());
  }

  // From the menu with an empty capture: no rows, the header counts of the
  // last conversion, and a count of 0 that stays 0 unless the user changes it.
  void openedWithAnEmptyCapture() {
    const struct {
      int m_c1, m_c2;
      bool m_changeCount;
      int m_countAfter;
    } cases[] = {{0, 0, false, 0}, {7, 7, false, 0}, {0, 0, true, 2}};
    for (const auto& c : cases) {
      m_session = CreateSession();
      m_session->m_tape.m_byteStream[2] = static_cast<int16_t>(c.m_c1);
      m_session->m_tape.m_byteStream[3] = static_cast<int16_t>(c.m_c2);
      DebugWindow window(*m_session, m_host, *m_dialogs, false);
      QCOMPARE(window.RecordList()->topLevelItemCount(), 0);
      QCOMPARE(window.FirstHeaderCount()->text(), QString::number(c.m_c1));
      QCOMPARE(window.SecondHeaderCount()->text(), QString::number(c.m_c2));
      QCOMPARE(window.CountField()->value(), 0);
      QCOMPARE(window.CountField()->text(), QStringLiteral("0"));
      QVERIFY(window.DebugRecButton()->isEnabled());
      QTest::mouseClick(window.DebugRecButton(), Qt::LeftButton);  // an empty list: no change
      QVERIFY(window.DebugRecButton()->isEnabled());
      if (c.m_changeCount) {
        window.CountField()->stepBy(2);  // 0 -> 1 -> 2
        QCOMPARE(window.RecordList()->topLevelItemCount(), 2);
      }
      QTest::mouseClick(window.OkButton(), Qt::LeftButton);
      QCOMPARE(int(m_session->m_capture.m_capturedCount), c.m_countAfter);
    }
  }

  // Auto Lock ticks OK and Unknown records, never unticks, leaves BAD ones,
  // and clears the selection of the rows it ticks.
  void autoLock() {
    FillCapture(m_session->m_capture, 6);
    m_session->m_capture.m_recordLocked[5] = 1;  // a BAD record locked earlier
    DebugWindow window(*m_session, m_host, *m_dialogs, false);
    window.show();
    QTreeWidget* list = window.RecordList();
    SelectRow(list, 3);  // record 4, OK
    QTest::mouseClick(window.AutoLockButton(), Qt::LeftButton);
    const bool ticked[] = {true, false, true, true, true, true};  // OK BAD Unk OK BAD(locked) Unk
    for (int row = 0; row < 6; ++row) {
      QCOMPARE(list->topLevelItem(row)->checkState(0) == Qt::Checked, ticked[row]);
    }
    QVERIFY(!list->topLevelItem(3)->isSelected());
    // Locks reach the capture only when the window closes.
    QCOMPARE(int(m_session->m_capture.m_recordLocked[1]), 0);
    QTest::mouseClick(window.OkButton(), Qt::LeftButton);
    for (int r = 1; r <= 6; ++r)
      QCOMPARE(m_session->m_capture.m_recordLocked[r] == 1, ticked[r - 1]);
  }

  // A change of the count rebuilds the list at once from the stored locks
  // and states, and sets the capture's count at once.
  void countChangeRebuildsTheList() {
    FillCapture(m_session->m_capture, 3);
    m_session->m_capture.m_recordState[4] = RecordState::Bad;
    DebugWindow window(*m_session, m_host, *m_dialogs, false);
    QTreeWidget* list = window.RecordList();
    Tick(list, 0, true);                                             // not carried over
    Tick(list, 2, false);                                            // nor this
    m_session->m_capture.m_recordState[1] = RecordState::Unknown;    // as after an import
    QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("OK"));  // not refreshed yet
    window.CountField()->setValue(5);
    QCOMPARE(int(m_session->m_capture.m_capturedCount), 5);
    QCOMPARE(list->topLevelItemCount(), 5);
    QCOMPARE(RowTexts(list, 0), QStringList({"[ ]", "Unknown", "1", "1000"}));
    QCOMPARE(RowTexts(list, 2), QStringList({"[x]", "Unknown", "3", "3000"}));
    QCOMPARE(RowTexts(list, 3), QStringList({"[ ]", "BAD", "4", "0"}));  // never written
    window.CountField()->setValue(2);
    QCOMPARE(list->topLevelItemCount(), 2);
    QCOMPARE(int(m_session->m_capture.m_capturedCount), 2);
  }

  // Debug Rec with rows but none selected: nothing opens and it is disabled.
  // A selected row with its box ticked disables it too.
  void debugRecNeedsAnUnlockedSelectedRow() {
    FillCapture(m_session->m_capture, 4);
    DebugWindow window(*m_session, m_host, *m_dialogs, false);
    window.show();
    QTreeWidget* list = window.RecordList();
    QTest::mouseClick(window.DebugRecButton(), Qt::LeftButton);
    QVERIFY(!window.DebugRecButton()->isEnabled());
    QVERIFY(m_host.m_messages.empty());
    QCOMPARE(int(m_session->m_capture.m_recordState[1]), int(RecordState::Ok));
    SelectRow(list, 0);
    QVERIFY(window.DebugRecButton()->isEnabled());
    Tick(list, 0, true);
    QVERIFY(!window.DebugRecButton()->isEnabled());
    SelectRow(list, 2);  // record 3: locked
    QVERIFY(!window.DebugRecButton()->isEnabled());
    QTest::mouseClick(window.OkButton(), Qt::LeftButton);
    QCOMPARE(int(m_session->m_capture.m_recordLocked[1]), 1);  // selected and ticked: locked
  }

  // Debug Rec on a record whose recording cannot be read: the file message,
  // and the record becomes Unknown; the list keeps its old text.
  void debugRecWithoutARecording() {
    FillCapture(m_session->m_capture, 2);
    const QTemporaryDir dir;
    m_session->m_run.m_wavPath = dir.filePath(QStringLiteral("no-such.wav")).toStdString();
    DebugWindow window(*m_session, m_host, *m_dialogs, false);
    window.show();
    SelectRow(window.RecordList(), 0);
    QTest::mouseClick(window.DebugRecButton(), Qt::LeftButton);
    QCOMPARE(m_host.m_messages,
             std::vector<std::string>{"File Error|Error accessing file.\r\n\r\n"
                                      "no-such.wav: No such file or directory."});
    QCOMPARE(int(m_session->m_capture.m_recordState[1]), int(RecordState::Unknown));
    QCOMPARE(window.RecordList()->topLevelItem(0)->text(1), QStringLiteral("OK"));
  }

  // Debug Rec opens the bit recognition window on the selected record; the
  // Debug window goes on when it is closed.
  void debugRecOpensTheBitWindow() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    FillCapture(m_session->m_capture, 2);
    const Fiad slot = ProgramFiad("", test::RecordImage(2, [](int) { return 0; }));
    QByteArray wav;
    QVERIFY(StreamWav(m_session->m_settings, slot, [&wav](std::span<const uint8_t> bytes) {
      wav.append(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    }));
    const QString path = dir.filePath("tape.wav");
    QVERIFY(test::WriteBytes(path, wav));
    m_session->m_run.m_wavPath = path.toStdString();
    DebugWindow window(*m_session, m_host, *m_dialogs, false);
    window.show();
    SelectRow(window.RecordList(), 1);
    QString seenTitle;
    QTimer::singleShot(0, [&seenTitle] {
      auto* bits = qobject_cast<BitRecognitionWindow*>(QApplication::activeModalWidget());
      if (!bits) return;
      seenTitle = bits->windowTitle();
      QTest::mouseClick(bits->DoneButton(), Qt::LeftButton);
    });
    QTest::mouseClick(window.DebugRecButton(), Qt::LeftButton);
    QCOMPARE(seenTitle, QStringLiteral("Tavlin - Debug - Bit Recognition"));
    QCOMPARE(int(m_session->m_repair.m_record), 2);
    QCOMPARE(int(m_session->m_capture.m_recordState[2]), int(RecordState::Unknown));
    QCOMPARE(window.RecordList()->topLevelItem(1)->text(1), QStringLiteral("BAD"));
    QVERIFY(window.isVisible());
  }

  // OK, Store FIAD and the close box all store the ticks and the count; only
  // Store FIAD asks for the store.
  void closingStoresLocksAndCount() {
    enum Way { Ok, Store, CloseBox, Escape };
    for (const Way way : {Ok, Store, CloseBox, Escape}) {
      m_session = CreateSession();
      FillCapture(m_session->m_capture, 4);
      DebugWindow window(*m_session, m_host, *m_dialogs, false);
      window.show();
      window.CountField()->setValue(5);  // rebuilt from the stored locks: record 3 ticked
      QTreeWidget* list = window.RecordList();
      Tick(list, 0, true);
      Tick(list, 2, false);
      Tick(list, 4, true);
      SelectRow(list, 1);
      switch (way) {
        case Ok:
          QTest::mouseClick(window.OkButton(), Qt::LeftButton);
          break;
        case Store:
          QTest::mouseClick(window.StoreButton(), Qt::LeftButton);
          break;
        case CloseBox:
          window.close();
          break;
        case Escape:
          QTest::keyClick(&window, Qt::Key_Escape);
          break;
      }
      QVERIFY(!window.isVisible());
      QCOMPARE(window.StoreRequested(), way == Store);
      QCOMPARE(int(m_session->m_capture.m_capturedCount), 5);
      const int locked[] = {1, 0, 0, 0, 1};
      for (int r = 1; r <= 5; ++r)
        QCOMPARE(int(m_session->m_capture.m_recordLocked[r]), locked[r - 1]);
      QCOMPARE(int(m_session->m_capture.m_recordLocked[6]), 1);  // beyond the count: untouched
    }
  }

  // A conversion with Debug ticked opens the window at the end of the file,
  // with Export, Import and Debug Rec disabled; "Store FIAD" stores the
  // captured records under the name the user gives.
  void debugConversionOpensTheWindow() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    test::MainWindowFixture f;
    f.Show();
    const QByteArray game = test::PlainFiadBytes("GAME", 1, 192);
    Host quiet;
    auto maker = CreateSession();
    QVERIFY(test::StoreFiad(*maker, quiet, game, "game"));
    const QString recording = dir.filePath("game.wav");
    QVERIFY(SaveWav(maker->m_settings,
                    maker->m_fiads.m_slots[FindSlotByName(maker->m_fiads, "GAME")].m_fiad,
                    recording.toStdString()));
    MainWindow& w = f.Window();
    f.m_dialogs.m_paths.push_back(recording.toStdString());
    w.OpenAction()->trigger();
    QTest::mouseClick(w.DebugBox(), Qt::LeftButton);
    f.m_dialogs.m_texts.push_back("SCANNED");
    bool disabled = false;
    int rows = -1;
    WhenDebugWindowOpens([&](DebugWindow& window) {
      disabled = !window.ExportButton()->isEnabled() && !window.ImportButton()->isEnabled() &&
                 !window.DebugRecButton()->isEnabled();
      rows = window.RecordList()->topLevelItemCount();
      QTest::mouseClick(window.StoreButton(), Qt::LeftButton);
    });
    QTest::mouseClick(w.StartButton(), Qt::LeftButton);  // returns when the run has ended
    QVERIFY(disabled);
    QCOMPARE(rows, 3);
    QCOMPARE(int(f.GetSession().m_capture.m_capturedCount), 3);
    const StoredFiad stored = Stored(f.GetSession(), "SCANNED", 192);
    QCOMPARE(stored.m_sectors, 1);
    QCOMPARE(stored.m_eof, 192);
    for (int i = 0; i < 192; ++i) QCOMPARE(stored.m_data[i], int(uint8_t(game[128 + i])));
  }

  // Project > Debug: "Store FIAD" stores exactly CapturedCount records of the
  // capture, whatever the last tape header said; "OK" stores nothing.
  void menuStoreFiadStoresTheCapturedCount() {
    for (const bool store : {false, true}) {
      test::MainWindowFixture f;
      f.Show();
      Session& session = f.GetSession();
      FillCapture(session.m_capture, 2);
      session.m_tape.m_block.m_recordCount = 5;
      WhenDebugWindowOpens([store](DebugWindow& window) {
        QVERIFY(window.ExportButton()->isEnabled());
        QTest::mouseClick(store ? window.StoreButton() : window.OkButton(), Qt::LeftButton);
      });
      f.Window().DebugAction()->trigger();
      const StoredFiad stored = Stored(session, "TAPE1", 128);
      if (!store) {
        QCOMPARE(stored.m_sectors, -1);
        QCOMPARE(f.Window().FiadListBox()->count(), 0);
        continue;
      }
      QCOMPARE(f.Window().FiadListBox()->count(), 1);
      QCOMPARE(stored.m_sectors, 1);
      QCOMPARE(stored.m_eof, 128);
      for (int r = 1; r <= 2; ++r) {
        for (int i = 1; i <= 64; ++i) {
          QCOMPARE(stored.m_data[64 * (r - 1) + i - 1], (r * 3 + i) & 0xFF);
        }
      }
    }
  }

  // Export and Import through the choosers; the list is not refreshed after an
  // import, and a failed export is reported.
  void exportAndImport() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    FillCapture(m_session->m_capture, 2);
    const std::string path = dir.filePath("debug.txt").toStdString();
    DebugWindow window(*m_session, m_host, *m_dialogs, false);
    window.show();
    m_dialogs->m_paths = {path};
    QTest::mouseClick(window.ExportButton(), Qt::LeftButton);
    const auto saves = m_dialogs->CallsOf(DialogKind::SaveFile);
    QCOMPARE(saves.size(), size_t(1));
    QCOMPARE(saves[0].m_title, std::string("Tavlin -  Export Debug Data "));
    QCOMPARE(saves[0].m_default, std::string());
    QCOMPARE(saves[0].m_filter, std::string("Text File | *.txt|All Files | *.*"));
    QCOMPARE(saves[0].m_firstShown, 1);
    QCOMPARE(test::ReadBytes(QString::fromStdString(path)).toStdString(),
             DebugDataText(m_session->m_capture, m_session->m_tape));

    m_session->m_capture.m_recordBytes[1][1] = 0x77;
    m_dialogs->m_paths = {path};
    QTest::mouseClick(window.ImportButton(), Qt::LeftButton);
    const auto opens = m_dialogs->CallsOf(DialogKind::OpenFile);
    QCOMPARE(opens.size(), size_t(1));
    QCOMPARE(opens[0].m_title, std::string("Tavlin -  Import Debug Data "));
    QCOMPARE(opens[0].m_filter, std::string("Text File | *.txt|All Files | *.*"));
    QCOMPARE(int(m_session->m_capture.m_recordBytes[1][1]), (3 + 1) & 0xFF);
    QCOMPARE(int(m_session->m_capture.m_recordState[1]), int(RecordState::Unknown));
    QCOMPARE(window.RecordList()->topLevelItem(0)->text(1), QStringLiteral("OK"));

    // Cancelled choosers do nothing; a folder cannot be written over.
    m_dialogs->m_paths = {""};
    QTest::mouseClick(window.ExportButton(), Qt::LeftButton);
    QVERIFY(m_dialogs->Messages().isEmpty());
    m_dialogs->m_paths = {dir.path().toStdString()};
    QTest::mouseClick(window.ExportButton(), Qt::LeftButton);
    QCOMPARE(m_dialogs->Messages().size(), 1);
    QVERIFY(m_dialogs->Messages()[0].startsWith(QStringLiteral("Tavlin - Debug|")));
  }

 private:
  std::unique_ptr<Session> m_session;
  std::unique_ptr<ScriptedDialogs> m_dialogs;
  MessageHost m_host;
};

QTEST_MAIN(DebugWindowTest)
#include "DebugWindowTest.moc"
