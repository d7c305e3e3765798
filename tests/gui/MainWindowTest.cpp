// The main window as the user first meets it: its layout, menus, the enabling
// rules, Clear, About and Help.
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBrowser>

#include "FileTypeWindow.h"
#include "FontFit.h"
#include "GuiTestSupport.h"
#include "WindowPlacement.h"

using namespace tavlin;
using namespace tavlin::test;

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void StartsWithStartDisabledAndReadyLog();
  void ControlsSitWhereTheLayoutPutsThem_data();
  void ControlsSitWhereTheLayoutPutsThem();
  void MenusHoldTheirItemsInOrder();
  void SelectionEnablesTheFiadCommands();
  void ClearResetsTheLog();
  void AboutShowsItsLinesAndFocusesTheList();
  void HelpOpensTheGuideOrFallsBackToItsOwnWindow();
  void TheLauncherCountsOnlyWhenItSucceeds();
  void FiltersBecomeQtFilters_data();
  void FiltersBecomeQtFilters();
  void FileTypeWindowAnswersWithOkAndCancelsWithEscape();
  void ExitEndsTheProgram();
};

void MainWindowTest::StartsWithStartDisabledAndReadyLog() {
  MainWindowFixture f;
  f.Show();
  MainWindow& w = f.Window();
  QCOMPARE(w.windowTitle(), QStringLiteral("Tavlin 0.97b"));
  QCOMPARE(w.ClientArea()->size(), FitSize({345, 340}, FitFactor(&w)));
  // At (303, 130), or as near as the screen allows.
  QCOMPARE(w.pos(), PlacedInside({QPoint(303, 130), w.size()}, FrameMargins(&w),
                                 w.screen()->availableGeometry(), w.minimumSize())
                        .topLeft());
  // Its first size is its least; it grows, and can be minimised and maximised.
  QCOMPARE(w.minimumSize(), w.size());
  QCOMPARE(w.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
  QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);
  QVERIFY(w.windowFlags() & Qt::WindowMaximizeButtonHint);
  QVERIFY(w.windowFlags() & Qt::WindowCloseButtonHint);
  // The program's icon, as the desktop entry names it.
  QVERIFY(!w.windowIcon().isNull());
  QVERIFY(!w.windowIcon().availableSizes().isEmpty());

  QVERIFY(!w.StartButton()->isEnabled());
  QVERIFY(w.StartButton()->isCheckable());
  QVERIFY(!w.StartButton()->isChecked());
  QVERIFY(w.DebugBox()->isEnabled());
  QCOMPARE(w.LogBox()->toPlainText(), QStringLiteral("** READY **"));
  QVERIFY(w.LogBox()->isReadOnly());
  QVERIFY(f.GetSession().m_log.Text().empty());  // the first run's lines replace the READY line
  QCOMPARE(w.ProgressBar()->minimum(), 0);
  QCOMPARE(w.ProgressBar()->maximum(), 100);
  for (QAction* always : {w.OpenAction(), w.SaveAllAction(), w.ExitAction(), w.TuningAction(),
                          w.DebugAction(), w.OptionsAction(), w.HelpAction(), w.AboutAction()}) {
    QVERIFY2(always->isEnabled(), qPrintable(always->text()));
  }
  QVERIFY(!w.SaveAsAction()->isEnabled());
  QVERIFY(!w.RecoverAction()->isEnabled());  // no recording yet
  for (QPushButton* button : {w.SaveButton(), w.DeleteButton(), w.RenameButton(), w.ViewButton()}) {
    QVERIFY(!button->isEnabled());
    QVERIFY(!button->icon().isNull());
  }
  QVERIFY(!w.ClearButton()->icon().isNull());
}

// Every control by its text or tooltip, where the layout table puts it: its
// box as drawn, times the window's factor for its font.
void MainWindowTest::ControlsSitWhereTheLayoutPutsThem_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("key");  // the text, or the tooltip of a picture button
  QTest::addColumn<QRect>("box");
  QTest::addColumn<QString>("tip");
  QTest::newRow("name label") << "label"
                              << "Name" << QRect(25, 30, 40, 15) << "";
  QTest::newRow("wav frame") << "frame"
                             << "Current Wav File" << QRect(10, 5, 135, 95) << "";
  QTest::newRow("start") << "button"
                         << "Start" << QRect(25, 148, 85, 25) << "";
  QTest::newRow("debug") << "check"
                         << "Debug" << QRect(25, 183, 50, 20)
                         << "Gather records for Debug during conversion.";
  QTest::newRow("converter frame") << "frame"
                                   << "Wav to FIAD Converter" << QRect(10, 125, 325, 190) << "";
  QTest::newRow("status") << "check"
                          << "Status" << QRect(25, 223, 50, 20) << "";
  QTest::newRow("monitor") << "check"
                           << "Monitor" << QRect(25, 248, 55, 20) << "";
  QTest::newRow("clear") << "picture"
                         << "Clear Display." << QRect(107, 270, 15, 15) << "";
  QTest::newRow("fiads frame") << "frame"
                               << "Loaded FIADs" << QRect(155, 5, 180, 118) << "";
  QTest::newRow("save") << "picture"
                        << "Save FIAD as.. (Wav or FIAD)" << QRect(273, 24, 21, 21) << "";
  QTest::newRow("delete") << "picture"
                          << "Delete FIAD from Memory" << QRect(273, 47, 21, 21) << "";
  QTest::newRow("rename") << "picture"
                          << "Rename FIAD" << QRect(273, 70, 21, 21) << "";
  QTest::newRow("view") << "picture"
                        << "View FIAD BASIC contents" << QRect(273, 93, 21, 21) << "";
}

void MainWindowTest::ControlsSitWhereTheLayoutPutsThem() {
  QFETCH(QString, kind);
  QFETCH(QString, key);
  QFETCH(QRect, box);
  QFETCH(QString, tip);
  MainWindowFixture f;
  QWidget* client = f.Window().ClientArea();
  QWidget* control = nullptr;
  if (kind == "label") control = FindByText<QLabel>(client, key);
  if (kind == "button") control = FindByText<QPushButton>(client, key);
  if (kind == "check") control = FindByText<QCheckBox>(client, key);
  if (kind == "picture") control = FindByToolTip<QPushButton>(client, key);
  if (kind == "frame") {
    for (QGroupBox* frame : client->findChildren<QGroupBox*>()) {
      if (frame->title() == key) control = frame;
    }
  }
  QVERIFY2(control, qPrintable(key));
  QCOMPARE(control->geometry(), FitRect(box, FitFactor(&f.Window())));
  if (!tip.isEmpty()) QCOMPARE(control->toolTip(), tip);
}

void MainWindowTest::MenusHoldTheirItemsInOrder() {
  MainWindowFixture f;
  QStringList seen;
  for (QAction* top : f.Window().menuBar()->actions()) {
    QStringList items;
    for (QAction* item : top->menu()->actions())
      items << (item->isSeparator() ? "-" : Shown(item->text()));
    seen << Shown(top->text()) + ": " + items.join(",");
  }
  QCOMPARE(
      seen,
      QStringList(
          {"File: Open,Open Recent,Import BASIC Text\u2026,Save As,-,Save All,Save to Disk "
           "Image...,Archive\u2026,-,Exit",
           "Edit: Undo,Redo",
           "Project: Tuning,Debug,Recover,Recover with Another Take...,Read Queue with Start,-,"
           "Capture...,Play...,-,Options",
           "View: Tape Map", "Help: Help,About"}));
}

void MainWindowTest::SelectionEnablesTheFiadCommands() {
  MainWindowFixture f;
  f.Show();
  MainWindow& w = f.Window();
  f.GetSession().m_fiads.m_items = {"GAME", "TAPE1"};
  w.RefreshFiadList();
  QCOMPARE(ListTexts(w.FiadListBox()), QStringList({"GAME", "TAPE1"}));
  // The first FIAD to join an empty selection is selected; start without one.
  w.FiadListBox()->clearSelection();

  auto fiadCommandsEnabled = [&w] {
    const bool on = w.SaveAsAction()->isEnabled();
    for (QWidget* b :
         {static_cast<QWidget*>(w.SaveButton()), static_cast<QWidget*>(w.DeleteButton()),
          static_cast<QWidget*>(w.RenameButton()), static_cast<QWidget*>(w.ViewButton())}) {
      if (b->isEnabled() != on) return -1;  // the five always move together
    }
    return on ? 1 : 0;
  };
  QCOMPARE(fiadCommandsEnabled(), 0);
  ClickListItem(w.FiadListBox(), 1);
  QCOMPARE(w.SelectedItem(), 1);
  QCOMPARE(fiadCommandsEnabled(), 1);
  w.FiadListBox()->clearSelection();
  QCOMPARE(fiadCommandsEnabled(), 0);
  QVERIFY(w.SaveAllAction()->isEnabled());  // Save All does not need a selection
  QVERIFY(!w.StartButton()->isEnabled());   // nor does a selection enable Start
}

void MainWindowTest::ClearResetsTheLog() {
  MainWindowFixture f;
  MainWindow& w = f.Window();
  f.GetSession().m_log.Append("\r\nWav File:x.wav\r\nLocating File sync\r\n");
  w.ShowLogText(f.GetSession().m_log.Text());
  QCOMPARE(w.LogBox()->toPlainText(), QStringLiteral("\nWav File:x.wav\nLocating File sync\n"));
  QTest::mouseClick(w.ClearButton(), Qt::LeftButton);
  QCOMPARE(f.GetSession().m_log.Text(), std::string("** READY **\r\n"));
  QCOMPARE(w.LogBox()->toPlainText(), QStringLiteral("** READY **\n"));
}

void MainWindowTest::AboutShowsItsLinesAndFocusesTheList() {
  MainWindowFixture f;
  f.Show();
  MainWindow& w = f.Window();
  w.StartButton()->setFocus();
  w.AboutAction()->trigger();
  const std::vector<DialogCall> boxes = f.m_dialogs.CallsOf(DialogKind::Message);
  QCOMPARE(boxes.size(), size_t{1});
  QCOMPARE(boxes[0].m_title, std::string("Tavlin - About"));
  const QStringList lines = QString::fromStdString(boxes[0].m_text).split("\r\n");
  QCOMPARE(lines.size(), 12);  // eleven lines, each ended by CR LF
  QCOMPARE(lines[0], QStringLiteral("Tavlin 0.97b"));
  QVERIFY(lines[1].contains("Tavlin developers"));
  QCOMPARE(lines[2], QString());
  QCOMPARE(lines.mid(3, 4), QStringList({"TI99/4A Cassette Tape data file conversion tool.",
                                         "Converts between cassette sound and FIAD formats.",
                                         "Use is governed in the 'Terms of Use' outlined in",
                                         "the 'readme.txt' file included with this program."}));
  QCOMPARE(lines[7], QStringLiteral("2026"));
  QCOMPARE(lines[8], QString());
  // Where this copy's guide and readme are: found ones by their path, missing
  // ones where an installed copy keeps them.
  QCOMPARE(lines[9], QStringLiteral("Guide: /usr/share/tavlin/TavlinHelp.html"));
  QCOMPARE(lines[10], QStringLiteral("Readme: /usr/share/tavlin/readme.txt"));
  QCOMPARE(lines[11], QString());
  QVERIFY(w.FiadListBox()->hasFocus());
  QVERIFY(!QString::fromStdString(boxes[0].m_text).contains("example"));

  QTemporaryDir data;
  QVERIFY(data.isValid());
  QVERIFY(WriteBytes(data.filePath("readme.txt"), "Terms of Use"));
  w.SetDataFolders({data.path() + "/missing", data.path()});
  const QStringList found = QString::fromStdString(w.AboutText()).split("\r\n");
  QCOMPARE(found[10], "Readme: " + QFileInfo(data.filePath("readme.txt")).absoluteFilePath());
}

// Help hands the guide to the desktop's browser; when no browser takes it,
// or there is no guide, the program's own help window shows what there is.
void MainWindowTest::HelpOpensTheGuideOrFallsBackToItsOwnWindow() {
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  const QString document = folder.filePath("TavlinHelp.html");
  QVERIFY(WriteBytes(document, "<html><body><h1>The Tavlin guide</h1></body></html>"));
  const struct {
    const char* m_what;
    bool m_guide;
    bool m_launcher;
    bool m_failsLater;  // the launcher takes the guide, then finds no browser
    bool m_ownWindow;
    const char* m_shows;  // in the help window
  } cases[] = {
      {"a browser takes the guide", true, true, false, false, ""},
      {"no browser", true, false, false, true, "The Tavlin guide"},
      {"a launcher without a browser", true, true, true, true, "The Tavlin guide"},
      {"no guide", false, true, false, true, "was not found"},
  };
  for (const auto& c : cases) {
    MainWindowFixture f;
    f.Show();
    f.m_dialogs.m_launcherWorks = c.m_launcher;
    f.m_dialogs.m_launcherFailsLater = c.m_failsLater;
    f.Window().SetDataFolders({c.m_guide ? folder.path() : folder.path() + "/none"});
    QTest::keyClick(&f.Window(), Qt::Key_F1);
    if (c.m_guide) {
      QCOMPARE(f.m_dialogs.m_documents, std::vector<std::string>{document.toStdString()});
    } else {
      QVERIFY2(f.m_dialogs.m_documents.empty(), c.m_what);
    }
    QCoreApplication::processEvents();  // the launcher's answer comes from the event loop
    QTextBrowser* help = f.Window().HelpWindow();
    QVERIFY2((help != nullptr && help->isVisible()) == c.m_ownWindow, c.m_what);
    if (c.m_ownWindow) QVERIFY2(help->toPlainText().contains(c.m_shows), c.m_what);
    QVERIFY2(f.m_dialogs.m_calls.empty(), c.m_what);  // no box either way
  }
}

// The Qt dialogs run xdg-open and listen for its exit: one that finds no
// program to show the guide (exit 3, as xdg-open gives) is reported as not
// opened; one that opens it is not.
void MainWindowTest::TheLauncherCountsOnlyWhenItSucceeds() {
  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  const QString launcher = folder.filePath("xdg-open");
  const QString ran = folder.filePath("ran");
  const QByteArray oldPath = qgetenv("PATH");
  qputenv("PATH", folder.path().toLocal8Bit() + ":" + oldPath);
  for (const int exitCode : {3, 0}) {
    QFile::remove(ran);
    QVERIFY(WriteBytes(
        launcher,
        QStringLiteral("#!/bin/sh\ntouch '%1'\nexit %2\n").arg(ran).arg(exitCode).toLocal8Bit()));
    QVERIFY(
        QFile::setPermissions(launcher, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QtDialogs dialogs;
    bool notOpened = false;
    QVERIFY(dialogs.OpenDocument(folder.filePath("TavlinHelp.html").toStdString(),
                                 [&] { notOpened = true; }));
    QTRY_VERIFY(QFile::exists(ran));
    if (exitCode != 0) {
      QTRY_VERIFY(notOpened);
    } else {
      QTest::qWait(300);  // time for its exit to arrive
      QVERIFY(!notOpened);
    }
  }
  qputenv("PATH", oldPath);
}

void MainWindowTest::FiltersBecomeQtFilters_data() {
  QTest::addColumn<QString>("filter");
  QTest::addColumn<QStringList>("qt");
  QTest::newRow("open") << "All Files | *.*|WAV File | *.wav|FIAD File |*.fiad"
                        << QStringList({"All Files (*)", "WAV File (*.wav)", "FIAD File (*.fiad)"});
  QTest::newRow("save fiad") << "FIAD File | *.fiad|All Files | *.*"
                             << QStringList({"FIAD File (*.fiad)", "All Files (*)"});
  QTest::newRow("odd pair left") << "Wav File | *.wav|All" << QStringList({"Wav File (*.wav)"});
}

void MainWindowTest::FiltersBecomeQtFilters() {
  QFETCH(QString, filter);
  QFETCH(QStringList, qt);
  QCOMPARE(QtFilters(filter.toStdString()), qt);
}

void MainWindowTest::FileTypeWindowAnswersWithOkAndCancelsWithEscape() {
  FileTypeWindow window;
  QCOMPARE(window.windowTitle(), QStringLiteral("Tavlin - File Type?"));
  QCOMPARE(window.size(), FitSize({172, 120}, FitFactor(&window)));
  QVERIFY(window.windowFlags() & Qt::WindowCloseButtonHint);
  QVERIFY(FindByText<QLabel>(&window, "Save File As.."));
  QCOMPARE(Shown(window.FiadButton()->text()), QStringLiteral("FIAD"));
  QCOMPARE(Shown(window.WavButton()->text()), QStringLiteral("Wav (Sound)"));
  QVERIFY(window.FiadButton()->toolTip().startsWith("Save as FIAD (File In A Disk) Format.."));
  QVERIFY(window.WavButton()->toolTip().endsWith("Will be 8-bit 44.1KHz Mono."));
  QCOMPARE(window.Choice(), FileTypeChoice::Fiad);

  // Escape and the close box cancel: the Save As stops.
  for (const bool escape : {true, false}) {
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    if (escape) {
      QTest::keyClick(&window, Qt::Key_Escape);
    } else {
      window.close();
    }
    QVERIFY(!window.isVisible());
    QCOMPARE(window.result(), int(QDialog::Rejected));
  }

  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QTest::mouseClick(window.WavButton(), Qt::LeftButton);
  QTest::mouseClick(window.OkButton(), Qt::LeftButton);
  QVERIFY(!window.isVisible());
  QCOMPARE(window.result(), int(QDialog::Accepted));
  QCOMPARE(window.Choice(), FileTypeChoice::Wav);
}

void MainWindowTest::ExitEndsTheProgram() {
  MainWindowFixture f;
  f.Show();
  QSignalSpy closed(&f.Window(), &MainWindow::Closed);
  f.Window().ExitAction()->trigger();
  QCOMPARE(closed.count(), 1);
  QVERIFY(!f.Window().isVisible());
  QVERIFY(f.m_dialogs.m_calls.empty());  // no confirmation
}

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
