// The Listing window: its title and fixed size, the header box, the listing in
// a fixed-pitch font, Raw Data replacing the listing with the dump, bytes shown
// as Windows-1252 characters, the work buffer cleared when it closes, and a
// long program beyond 16383 bytes opened and listed.
#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>

#include "FontFit.h"
#include "GuiTestSupport.h"
#include "ListingWindow.h"
#include "basic/ProgramFiad.h"
#include "basic/Tokenizer.h"
#include "core/ListingFixtures.h"
#include "fiad/FiadFile.h"
#include "session/Session.h"
#include "viewer/Listing.h"

using namespace tavlin;
using tavlin::test::ProgramImage;
using tavlin::test::Tokens;

namespace {

// Stores a program under `name` and shows it in the main window's list box.
void StoreProgram(test::MainWindowFixture& f, int slot, const std::string& name) {
  test::PutPlainFiad(f.GetSession(), slot, name,
                     ProgramImage({{100, Tokens("{156}{199}{2}HI{0}")}}));
  f.GetSession().m_fiads.m_items.insert(f.GetSession().m_fiads.m_items.begin(), name);
  f.Window().RefreshFiadList();
}

// The Listing window that is open now, or null.
ListingWindow* OpenListingWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* window = qobject_cast<ListingWindow*>(widget);
    if (window && window->isVisible()) return window;
  }
  return nullptr;
}

bool WorkBufferIsZero(const Session& session) {
  const auto& buffer = session.m_tape.m_byteStream;
  return std::all_of(buffer.begin(), buffer.begin() + kWorkBufferEnd + 1,
                     [](int16_t v) { return v == 0; });
}

}  // namespace

class ListingWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { m_session = CreateSession(); }

  void ShowsHeaderAndListingInAFixedPitchFont() {
    test::PutPlainFiad(*m_session, 1, "HELLO",
                       ProgramImage({{100, Tokens("{156}{199}{5}HELLO{0}")},
                                     {110, Tokens("{155}X{134}{201}{0}{100}{0}")}}));
    QCOMPARE(ShowBasicListing(m_session->m_listing, m_session->m_fiads,
                              ListingWorkBuffer(m_session->m_tape), 1),
             ListingKind::kProgram);
    ListingWindow window(*m_session);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(window.windowTitle(), QStringLiteral("Tavlin - TI BASIC Source"));
    // The boxes as drawn, times the window's factor for its font.
    const double factor = FitFactor(&window);
    QCOMPARE(window.size(), FitSize({502, 604}, factor));
    QCOMPARE(window.minimumSize(), window.size());  // the first size is the smallest
    QCOMPARE(window.HeaderBox()->geometry(), FitRect({10, 10, 400, 72}, factor));
    QCOMPARE(window.RawDataButton()->geometry(), FitRect({420, 10, 75, 25}, factor));
    QCOMPARE(window.ListingBox()->geometry(), FitRect({10, 90, 480, 500}, factor));
    QVERIFY(window.HeaderBox()->isReadOnly());
    QVERIFY(window.ListingBox()->isReadOnly());
    QCOMPARE(test::Shown(window.RawDataButton()->text()), QStringLiteral("Raw Data"));

    QCOMPARE(window.HeaderBox()->toPlainText(), QStringLiteral("FIAD Label: HELLO     \n"
                                                               "First Line Address: 3707 Hex\n"
                                                               "Start File Address: 3700 Hex\n"
                                                               "End Address: 3719 Hex\n"
                                                               "1 Records 256 Bytes"));
    QCOMPARE(window.ListingBox()->toPlainText(),
             QStringLiteral("100 PRINT \"HELLO\"\n110 ON X GOTO 100\n"));
    // The first installed fixed-pitch face of the preference list; the box's
    // font resolves to it at 8 points, whatever the machine's fixed font is.
    QString expected;
    for (const char* name : ListingWindow::kListingFamilies) {
      if (QFontDatabase::families().contains(name) && QFontDatabase::isFixedPitch(name)) {
        expected = name;
        break;
      }
    }
    if (expected.isEmpty()) expected = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    QCOMPARE(ListingWindow::ListingFamily(), expected);
    const QFontInfo font(window.ListingBox()->font());
    QCOMPARE(font.family(), expected);
    QCOMPARE(font.pointSize(), 8);
    // The bytes stay in the work buffer while the window is open.
    QCOMPARE(m_session->m_tape.m_byteStream[1], int16_t{'H'});

    QTest::mouseClick(window.RawDataButton(), Qt::LeftButton);
    const QStringList dump = window.ListingBox()->toPlainText().split('\n');
    QCOMPARE(dump.mid(0, 5),
             (QStringList{"Raw Data", "", "Hex: 384 Bytes", QString(34, '-'), dump[4]}));
    QVERIFY(dump[4].startsWith(QStringLiteral("48454C4C4F20")));  // "HELLO "
    QCOMPARE(dump[4].size(), 128);
    QCOMPARE(dump[11], QStringLiteral("ASC: (Unprintable Chars show as #)"));
    QVERIFY(dump[13].startsWith(QStringLiteral("HELLO     ##")));
    QCOMPARE(m_session->m_listing.m_lines[1], "Raw Data");

    window.close();
    QVERIFY(WorkBufferIsZero(*m_session));
    QVERIFY(!m_session->m_listing.m_textOnlyMode);
  }

  void ShowsBytesAsWindows1252AndKeepsThemInTheText() {
    // A string with e-acute (E9), the euro sign (80) and a line feed.
    test::PutPlainFiad(*m_session, 1, "CAF\xC9",
                       ProgramImage({{10, Tokens("{156}{199}{6}CAF{233}{128}{10}{0}")}}));
    QCOMPARE(ShowBasicListing(m_session->m_listing, m_session->m_fiads,
                              ListingWorkBuffer(m_session->m_tape), 1),
             ListingKind::kProgram);
    QCOMPARE(m_session->m_listing.m_text, std::string("10 PRINT \"CAF\xE9\x80\n\"\r\n"));
    ListingWindow window(*m_session);
    QCOMPARE(window.ListingBox()->toPlainText(),
             QString::fromUtf8("10 PRINT \"CAF\u00E9\u20AC\u240A\"\n"));
    QVERIFY(
        window.HeaderBox()->toPlainText().startsWith(QString::fromUtf8("FIAD Label: CAF\u00C9")));
    window.close();
  }

  void ANonProgramShowsItsDump() {
    std::vector<uint8_t> data(100, 0xFF);
    data[2] = data[3] = 0;  // A1 = 0000 lies below A2 = FFFF: no line number table
    test::PutPlainFiad(*m_session, 2, "DATA", data);
    QCOMPARE(ShowBasicListing(m_session->m_listing, m_session->m_fiads,
                              ListingWorkBuffer(m_session->m_tape), 2),
             ListingKind::kDump);
    ListingWindow window(*m_session);
    QVERIFY(window.ListingBox()->toPlainText().startsWith(
        QStringLiteral("Non TI-BASIC or corrupt file.\n\nHex: 384 Bytes\n")));
    // The header box still names the FIAD and its addresses.
    QVERIFY(window.HeaderBox()->toPlainText().startsWith(
        QStringLiteral("FIAD Label: DATA      \nFirst Line Address: 0000 Hex\n")));
    window.close();
    QVERIFY(WorkBufferIsZero(*m_session));
  }

  void RunIsModalAndEndsWhenClosed() {
    test::PutPlainFiad(*m_session, 1, "HELLO", ProgramImage({{100, Tokens("{156}{0}")}}));
    bool modal = false;
    QString text;
    QTimer::singleShot(0, this, [&] {
      ListingWindow* window = OpenListingWindow();
      if (!window) return;
      modal = QApplication::activeModalWidget() == window &&
              window->windowModality() == Qt::ApplicationModal;
      text = window->ListingBox()->toPlainText();
      window->close();
    });
    ListingWindow::Run(*m_session, 1, nullptr);
    QVERIFY(modal);
    QCOMPARE(text, QStringLiteral("100 PRINT \n"));
    QVERIFY(WorkBufferIsZero(*m_session));
    // A free slot: no window at all.
    ListingWindow::Run(*m_session, 7, nullptr);
    QCOMPARE(m_session->m_listing.m_kind, ListingKind::kNothing);
  }

  void ViewButtonListsTheSelectedFiadModally() {
    test::MainWindowFixture f;
    f.Show();
    StoreProgram(f, 1, "ONE");
    StoreProgram(f, 2, "TWO");  // the top item
    test::ClickListItem(f.Window().FiadListBox(), 0);
    QVERIFY(f.Window().ViewButton()->isEnabled());
    QString shown;
    bool modal = false;
    QTimer::singleShot(0, this, [&] {
      ListingWindow* window = OpenListingWindow();
      if (!window) return;
      shown = window->HeaderBox()->toPlainText().section('\n', 0, 0);
      // Application modal: Qt gives the main window no input until it closes.
      modal = QApplication::activeModalWidget() == window &&
              window->windowModality() == Qt::ApplicationModal;
      window->close();
    });
    QTest::mouseClick(f.Window().ViewButton(), Qt::LeftButton);
    QCOMPARE(shown, QStringLiteral("FIAD Label: TWO       "));
    QVERIFY(modal);
    QVERIFY(WorkBufferIsZero(f.GetSession()));
    QCOMPARE(f.Window().FiadListBox()->count(), 2);
  }

  // A long program of Extended BASIC beyond the 16383 bytes of other FIADs
  // opens from its file and is listed whole, its form in the header box.
  void ALongProgramOpenedFromItsFileIsListed() {
    std::string text;
    for (int n = 1; n <= 150; ++n)
      text += std::to_string(n) + " DATA " + std::string(110, 'Q') + "\n";
    ProgramFileOptions options;
    options.m_form = ProgramForm::kLong;
    const ProgramFiadBuild built =
        BuildProgramFiad("BIGLONG", TokenizeProgram(text).m_lines, options);
    QVERIFY(built.m_outcome);
    QTemporaryDir dir;
    const std::string path = dir.filePath("BIGLONG").toStdString();
    QVERIFY(WriteFiadFile(built.m_fiad, path).IsOk());
    QVERIFY(std::filesystem::file_size(path) > static_cast<uintmax_t>(kFiadMaxLength));

    test::MainWindowFixture f;
    f.Show();
    f.Window().OpenPath(path);
    QCOMPARE(f.Window().FiadListBox()->count(), 1);
    test::ClickListItem(f.Window().FiadListBox(), 0);
    QString header;
    QString listing;
    QTimer::singleShot(0, this, [&] {
      ListingWindow* window = OpenListingWindow();
      if (!window) return;
      header = window->HeaderBox()->toPlainText();
      listing = window->ListingBox()->toPlainText();
      window->close();
    });
    QTest::mouseClick(f.Window().ViewButton(), Qt::LeftButton);
    QVERIFY2(header.startsWith("Extended BASIC long format (INT/VAR 254).\n"), qPrintable(header));
    QCOMPARE(listing.count('\n') + (listing.endsWith('\n') ? 0 : 1), 150);
    QVERIFY(listing.startsWith("1 DATA QQQ"));
    QVERIFY(listing.contains("150 DATA " + QString(110, 'Q')));
  }

  void SaveAllWritesIntoTheChosenFolderAndRemembersIt() {
    test::MainWindowFixture f;
    f.Show();
    StoreProgram(f, 1, "ONE");
    StoreProgram(f, 2, "../TWO");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string folder = dir.path().toStdString() + "/";
    f.m_dialogs.m_paths = {folder, ""};
    f.Window().SaveAllAction()->trigger();
    f.Window().SaveAllAction()->trigger();  // cancelled: nothing more happens
    const auto asked = f.m_dialogs.CallsOf(test::DialogKind::Folder);
    QCOMPARE(asked.size(), size_t{2});
    QCOMPARE(asked[0].m_title, std::string("Select location to Save ALL Files"));
    QCOMPARE(asked[0].m_default, std::string(""));
    QCOMPARE(asked[1].m_default, folder);  // the folder is offered again
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
             (QStringList{"ONE.FIAD", "ONE.TXT", "_._TWO.FIAD", "_._TWO.TXT"}));
    QCOMPARE(test::ReadBytes(dir.filePath("ONE.TXT")), QByteArray("100 PRINT \"HI\"\r\n"));
    QVERIFY(f.m_dialogs.Messages().isEmpty());

    // A folder that is gone: the failure is shown, naming the files.
    f.m_dialogs.m_paths = {folder + "gone/"};
    f.Window().SaveAllAction()->trigger();
    const QStringList messages = f.m_dialogs.Messages();
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages[0].startsWith(
        QStringLiteral("Tavlin - File Error!|Save All could not write 4 files:\n")));
  }

 private:
  std::unique_ptr<Session> m_session;
};

QTEST_MAIN(ListingWindowTest)
#include "ListingWindowTest.moc"
