// The Options dialog driven offscreen: the "Show Records." option and the
// clearing of the debug capture.
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <string>
#include <vector>

#include "FontFit.h"
#include "GuiTestSupport.h"
#include "OptionsDialog.h"
#include "core/Host.h"
#include "session/Session.h"

using namespace tavlin;

namespace {

// Notes the message boxes instead of showing them.
class MessageHost : public Host {
 public:
  void ShowMessage(const std::string& title, const std::string& text) override {
    m_messages.push_back(title + "|" + text);
  }
  std::vector<std::string> m_messages;
};

// A capture with records in every state, locked ones and seen positions.
void FillCapture(DebugCapture& capture) {
  capture.m_capturedCount = 200;
  for (int r = 1; r <= kCaptureRecords; ++r) {
    for (int i = 1; i <= kRecordBytes; ++i) capture.m_recordBytes[r][i] = (r + i) & 0xFF;
    capture.m_recordState[r] = r % 2 ? RecordState::Ok : RecordState::Unknown;
    capture.m_recordLocked[r] = r % 3 == 0;
    capture.m_copyAFilePos[r] = 1000 * r;
  }
}

bool CaptureIsEmpty(const DebugCapture& capture) {
  if (capture.m_capturedCount != 0) return false;
  for (int r = 1; r <= kCaptureRecords; ++r) {
    for (int i = 1; i <= kRecordBytes; ++i) {
      if (capture.m_recordBytes[r][i] != 0) return false;
    }
    if (capture.m_recordState[r] != RecordState::Bad || capture.m_recordLocked[r] != 0 ||
        capture.m_copyAFilePos[r] != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

class OptionsDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { m_session = CreateSession(); }

  void opensWithTheOptionAsItIs() {
    MessageHost host;
    for (const bool showRecords : {false, true}) {
      m_session->m_listing.m_showRecords = showRecords;
      OptionsDialog dialog(*m_session, host);
      QCOMPARE(dialog.windowTitle(), QStringLiteral("Tavlin - Options"));
      QCOMPARE(dialog.size(), FitSize({288, 227}, FitFactor(&dialog)));
      QVERIFY(dialog.windowFlags() & Qt::WindowCloseButtonHint);  // it cancels
      QCOMPARE(test::Shown(dialog.ShowRecordsBox()->text()), QStringLiteral("Show Records."));
      QCOMPARE(dialog.ShowRecordsBox()->isChecked(), showRecords);
      QVERIFY(dialog.ClearDebuggerButton()->isEnabled());
    }
  }

  void showRecordsRoundTrip() {
    MessageHost host;
    // Each row: the option before, whether the box is clicked, the button
    // pressed, the option after.
    const struct {
      bool m_before;
      bool m_click;
      bool m_ok;
      bool m_after;
    } rows[] = {
        {true, true, true, false},    // cleared, OK: the block numbers go
        {false, true, true, true},    // ticked, OK
        {false, true, false, false},  // ticked, Cancel: unchanged
        {true, false, true, true},    // OK untouched
    };
    for (const auto& row : rows) {
      m_session->m_listing.m_showRecords = row.m_before;
      OptionsDialog dialog(*m_session, host);
      dialog.show();
      if (row.m_click) QTest::mouseClick(dialog.ShowRecordsBox(), Qt::LeftButton);
      QCOMPARE(m_session->m_listing.m_showRecords, row.m_before);  // only OK stores it
      QTest::mouseClick(row.m_ok ? dialog.OkButton() : dialog.CancelButton(), Qt::LeftButton);
      QVERIFY(!dialog.isVisible());
      QCOMPARE(m_session->m_listing.m_showRecords, row.m_after);
    }
    QVERIFY(host.m_messages.empty());
  }

  // "Defaults" and "Clear Debugger" act on OK: Cancel, Escape and the close
  // box leave the option and the capture as they were.
  void defaultsAndClearActOnOk() {
    for (const test::DialogClose close : test::kEveryDialogClose) {
      MessageHost host;
      m_session->m_listing.m_showRecords = true;
      FillCapture(m_session->m_capture);
      OptionsDialog dialog(*m_session, host);
      dialog.show();
      QVERIFY(QTest::qWaitForWindowExposed(&dialog));
      QTest::mouseClick(dialog.DefaultsButton(), Qt::LeftButton);
      QTest::mouseClick(dialog.ClearDebuggerButton(), Qt::LeftButton);
      QVERIFY(!dialog.ShowRecordsBox()->isChecked());
      QVERIFY(!dialog.ClearDebuggerButton()->isEnabled());  // once per dialog
      QVERIFY(m_session->m_listing.m_showRecords);
      QVERIFY(!CaptureIsEmpty(m_session->m_capture));
      QVERIFY(host.m_messages.empty());
      test::CloseDialog(dialog, close, dialog.OkButton(), dialog.CancelButton());
      QVERIFY(!dialog.isVisible());
      const bool ok = close == test::DialogClose::Ok;
      QCOMPARE(m_session->m_listing.m_showRecords, !ok);
      QCOMPARE(CaptureIsEmpty(m_session->m_capture), ok);
      QCOMPARE(host.m_messages,
               ok ? std::vector<std::string>{"Tavlin - Options|Debug Data has been cleared"}
                  : std::vector<std::string>{});
    }
  }

  void optionsMenuItemRunsItModalOverTheMainWindow() {
    test::MainWindowFixture fixture;
    fixture.Show();
    FillCapture(fixture.GetSession().m_capture);
    QAction* item = test::FindMenuItem(fixture.Window().menuBar(), QStringLiteral("Project"),
                                       QStringLiteral("Options"));
    QVERIFY(item);
    bool modalOverMain = false;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<OptionsDialog*>(QApplication::activeModalWidget());
      QVERIFY(dialog);
      modalOverMain = dialog->windowModality() == Qt::ApplicationModal &&
                      dialog->parentWidget() == &fixture.Window();
      QTest::mouseClick(dialog->ShowRecordsBox(), Qt::LeftButton);
      QTest::mouseClick(dialog->ClearDebuggerButton(), Qt::LeftButton);
      QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    });
    item->trigger();  // returns when the dialog has closed
    QVERIFY(modalOverMain);
    QVERIFY(fixture.GetSession().m_listing.m_showRecords);
    QVERIFY(CaptureIsEmpty(fixture.GetSession().m_capture));
    // The message goes through the program's own message boxes.
    QCOMPARE(fixture.m_dialogs.Messages(),
             QStringList{QStringLiteral("Tavlin - Options|Debug Data has been cleared")});
  }

 private:
  std::unique_ptr<Session> m_session;
};

QTEST_MAIN(OptionsDialogTest)
#include "OptionsDialogTest.moc"
