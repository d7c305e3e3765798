// The windows as a user sizes, moves and leaves them: each grows to twice its
// first size and back with nothing cut off or covered and its picture, list
// or log taking the room; a remembered place on a screen that is no longer
// there comes back on the screen there is; and Escape cancels every dialog.
#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <functional>
#include <memory>
#include <vector>

#include "BitRecognitionWindow.h"
#include "DebugWindow.h"
#include "FileTypeWindow.h"
#include "FontFit.h"
#include "GuiTestSupport.h"
#include "ListingWindow.h"
#include "MonitorWindow.h"
#include "OptionsDialog.h"
#include "ProgressWindow.h"
#include "StatusWindow.h"
#include "TapeMapWindow.h"
#include "TapeTimeline.h"
#include "TuningDialog.h"
#include "WindowPlacement.h"
#include "debug/RecordRepair.h"
#include "decode/WavReader.h"
#include "synth/SaveWav.h"
#include "viewer/Listing.h"

using namespace tavlin;
using namespace tavlin::test;

namespace {

constexpr int kRecord = 2;

// A window under test: the widget whose controls were placed (the window, or
// a main window's client area), and the controls that must take the new room,
// each with the window's growth it must take at least, in parts of the growth.
struct Sized {
  std::unique_ptr<QWidget> m_owned;
  QWidget* m_window = nullptr;
  QWidget* m_area = nullptr;
  std::vector<std::pair<QWidget*, QSizeF>> m_growers{};
  // A picture and the frame it fills.
  QWidget* m_picture = nullptr;
  QWidget* m_frame = nullptr;
  bool m_widthOnly = false;  // the Status window keeps its height
  // A window drawn at a size: that is its least. (The tape map, drawn by its
  // layout, may be made smaller than it opens.)
  bool m_firstIsLeast = true;
};

// What the windows need; it outlives them.
struct Context {
  std::unique_ptr<Session> m_session = CreateSession();
  ScriptedDialogs m_dialogs;
  Host m_host;
  WavReader m_wav;
  QString m_wavPath;
  RecoveredTape m_tape;
  std::unique_ptr<MainWindowFixture> m_main;
};

// A tape of two files of five and three records, one of them BAD.
RecoveredTape SmallTape() {
  RecoveredTape tape;
  tape.m_seconds = 40;
  tape.m_mapStepSeconds = 0.5;
  for (int i = 0; i < 80; ++i) tape.m_map.push_back({0.3f, (i % 7) - 3.0f, 1.0f});
  for (const auto& [start, records] : {std::pair{3.0, 5}, std::pair{22.0, 3}}) {
    RecoveredFile file;
    file.m_seconds = start;
    for (int r = 0; r < records; ++r) {
      RecoveredRecord record;
      record.m_status = r == 2 ? RecordStatus::Bad : RecordStatus::CopyA;
      record.m_pWrong = r == 2 ? 0.5 : 1e-7;
      record.m_seconds = start + 1 + r * RecordSpanSeconds();
      file.m_records.push_back(record);
    }
    tape.m_files.push_back(file);
  }
  return tape;
}

std::vector<std::pair<const char*, std::function<Sized(Context&)>>> Windows() {
  return {
      {"main",
       [](Context& c) {
         c.m_main = std::make_unique<MainWindowFixture>();
         MainWindow& w = c.m_main->Window();
         return Sized{nullptr,
                      &w,
                      w.ClientArea(),
                      {{w.LogBox(), QSizeF(1, 0.7)}, {w.FiadListBox(), QSizeF(0.6, 0.2)}}};
       }},
      {"listing",
       [](Context& c) {
         c.m_session->m_fiads.m_items = {};
         QByteArray bytes = PlainFiadBytes("GAME", 2, 10);
         StoreFiad(*c.m_session, c.m_host, bytes, "GAME");
         ShowBasicListing(c.m_session->m_listing, c.m_session->m_fiads,
                          ListingWorkBuffer(c.m_session->m_tape), 1);
         auto window = std::make_unique<ListingWindow>(*c.m_session);
         ListingWindow& w = *window;
         return Sized{std::move(window), &w, &w, {{w.ListingBox(), QSizeF(1, 1)}}};
       }},
      {"debug",
       [](Context& c) {
         c.m_session->m_capture.m_capturedCount = 3;
         auto window = std::make_unique<DebugWindow>(*c.m_session, c.m_host, c.m_dialogs, false);
         DebugWindow& w = *window;
         return Sized{std::move(window), &w, &w, {{w.RecordList(), QSizeF(1, 1)}}};
       }},
      {"bit recognition",
       [](Context& c) {
         if (!test::StartBitRecognition(*c.m_session, c.m_host, c.m_wav, c.m_wavPath.toStdString(),
                                        kRecord)) {
           return Sized{};
         }
         auto window = std::make_unique<BitRecognitionWindow>(*c.m_session, c.m_wav);
         BitRecognitionWindow& w = *window;
         QWidget* frame = nullptr;
         for (QFrame* candidate : w.findChildren<QFrame*>(Qt::FindDirectChildrenOnly)) {
           if (candidate->metaObject() == &QFrame::staticMetaObject) frame = candidate;
         }
         return Sized{std::move(window), &w, &w, {{w.View(), QSizeF(1, 1)}}, w.View(), frame};
       }},
      {"status",
       [](Context&) {
         auto window = std::make_unique<StatusWindow>();
         StatusWindow& w = *window;
         Sized sized{std::move(window), &w, &w, {{w.WavPosField(), QSizeF(1, 0)}}};
         sized.m_widthOnly = true;
         return sized;
       }},
      {"monitor",
       [](Context& c) {
         auto window = std::make_unique<MonitorWindow>(c.m_session->m_monitor.View());
         MonitorWindow& w = *window;
         return Sized{std::move(window), &w, &w, {}, &w, &w};
       }},
      {"tape map",
       [](Context& c) {
         c.m_tape = SmallTape();
         auto window = std::make_unique<TapeMapWindow>();
         TapeMapWindow& w = *window;
         w.Show(c.m_tape, QStringLiteral("tape.wav"));
         Sized sized{std::move(window), &w, &w, {{w.Timeline(), QSizeF(0.9, 0.7)}}};
         sized.m_firstIsLeast = false;
         return sized;
       }},
  };
}

// The controls placed on `area` that show, each with its box.
std::vector<std::pair<QWidget*, QRect>> Boxes(QWidget* area) {
  std::vector<std::pair<QWidget*, QRect>> boxes;
  for (QWidget* child : area->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!child->isWindow() && child->isVisibleTo(area)) boxes.push_back({child, child->geometry()});
  }
  return boxes;
}

bool IsFrame(const QWidget* widget) {
  return qobject_cast<const QGroupBox*>(widget) ||
         widget->metaObject() == &QFrame::staticMetaObject;
}

}  // namespace

class WindowSizesTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(m_dir.isValid());
    const Fiad slot = ProgramFiad("", RecordImage(3, [](int i) { return i & 0xFF; }));
    QByteArray wav;
    QVERIFY(StreamWav(TuningSettings{}, slot, [&wav](std::span<const uint8_t> bytes) {
      wav.append(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    }));
    m_wavPath = m_dir.filePath("tape.wav");
    QVERIFY(WriteBytes(m_wavPath, wav));
  }

  // Twice as wide and as high, every control stays inside the window and off
  // the others it did not touch before, the log, list and pictures take the
  // new room, a picture fills its frame; back at the first size every box is
  // as it was drawn. The first size is the least.
  void eachWindowGrowsAndComesBack() {
    for (const auto& [name, open] : Windows()) {
      Context context;
      context.m_wavPath = m_wavPath;
      Sized sized = open(context);
      QVERIFY2(sized.m_window, name);
      QWidget& window = *sized.m_window;
      window.show();
      QVERIFY2(QTest::qWaitForWindowExposed(&window), name);
      const QSize first = window.size();
      if (sized.m_firstIsLeast) QCOMPARE(window.minimumSize(), first);
      const std::vector<std::pair<QWidget*, QRect>> before = Boxes(sized.m_area);
      std::vector<QSize> grownFrom;
      for (const auto& [grower, share] : sized.m_growers) grownFrom.push_back(grower->size());

      const QSize twice(first.width() * 2, sized.m_widthOnly ? first.height() : first.height() * 2);
      window.resize(twice);
      QTRY_COMPARE(window.size(), twice);
      QCoreApplication::processEvents();
      const QSize growth = twice - first;
      const std::vector<std::pair<QWidget*, QRect>> after = Boxes(sized.m_area);
      for (size_t i = 0; i < after.size(); ++i) {
        const auto& [control, box] = after[i];
        const QString what =
            QStringLiteral("%1: %2 %3")
                .arg(name, control->metaObject()->className(), control->toolTip().left(30));
        QVERIFY2(sized.m_area->rect().contains(box), qPrintable(what + " is cut off"));
        for (size_t j = i + 1; j < after.size(); ++j) {
          if (IsFrame(control) || IsFrame(after[j].first)) continue;
          if (before[i].second.intersects(before[j].second)) continue;
          QVERIFY2(!box.intersects(after[j].second),
                   qPrintable(what + " covers " + after[j].first->metaObject()->className()));
        }
      }
      for (size_t g = 0; g < sized.m_growers.size(); ++g) {
        const auto& [grower, share] = sized.m_growers[g];
        const QSize gained = grower->size() - grownFrom[g];
        QVERIFY2(gained.width() >= share.width() * growth.width() - 1,
                 qPrintable(QStringLiteral("%1: %2 wide").arg(name).arg(gained.width())));
        QVERIFY2(gained.height() >= share.height() * growth.height() - 1,
                 qPrintable(QStringLiteral("%1: %2 high").arg(name).arg(gained.height())));
      }
      if (sized.m_picture) {
        const QRect frame =
            sized.m_frame == sized.m_picture ? sized.m_picture->rect() : sized.m_frame->geometry();
        const QRect picture = sized.m_frame == sized.m_picture ? sized.m_picture->rect()
                                                               : sized.m_picture->geometry();
        QVERIFY2(frame.contains(picture), name);
        const double filled =
            double(picture.width()) * picture.height() / (double(frame.width()) * frame.height());
        QVERIFY2(filled > 0.95, qPrintable(QStringLiteral("%1: %2").arg(name).arg(filled)));
      }

      window.resize(first);
      QTRY_COMPARE(window.size(), first);
      QCoreApplication::processEvents();
      const std::vector<std::pair<QWidget*, QRect>> back = Boxes(sized.m_area);
      QCOMPARE(back.size(), before.size());
      for (size_t i = 0; i < back.size(); ++i) {
        QVERIFY2(back[i].second == before[i].second,
                 qPrintable(
                     QStringLiteral("%1: %2").arg(name, back[i].first->metaObject()->className())));
      }
      window.hide();
    }
  }

  // A place remembered on a larger or another screen comes back on this one,
  // no larger than it; one that fits comes back as it was; a hidden window
  // notes its place.
  void rememberedPlacesLandOnTheScreen() {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    ProfileFile profile;
    {
      Preferences preferences(profile.Path());
      preferences.SetWindowGeometry(QStringLiteral("main"),
                                    QRect(screen.right() + 2000, screen.bottom() + 1500,
                                          screen.width() * 3, screen.height() * 3));
      preferences.SetWindowGeometry(QStringLiteral("listing"), QRect(-4000, -3000, 700, 720));
      preferences.Sync();
    }
    MainWindowFixture f(profile.Path());
    f.Show();
    MainWindow& w = f.Window();
    const QMargins frame = FrameMargins(&w);
    QVERIFY(screen.contains(QRect(
        w.pos(), w.size() + QSize(frame.left() + frame.right(), frame.top() + frame.bottom()))));
    QVERIFY(w.width() <= screen.width() && w.height() <= screen.height());
    QVERIFY(w.size() != QSize(screen.width() * 3, screen.height() * 3));

    ListingWindow listing(f.GetSession(), nullptr, &f.m_preferences);
    listing.show();
    QVERIFY(QTest::qWaitForWindowExposed(&listing));
    QTRY_VERIFY(screen.contains(QRect(listing.pos(), listing.size())));

    // A place that fits is taken as it was, and hiding notes the new one.
    const QRect fits(screen.left() + 20, screen.top() + 30, listing.minimumWidth() + 10,
                     listing.minimumHeight());
    listing.hide();
    f.m_preferences.SetWindowGeometry(QStringLiteral("listing"), fits);
    listing.show();
    QTRY_COMPARE(QRect(listing.pos(), listing.size()), fits);
    listing.move(fits.topLeft() + QPoint(5, 6));
    listing.hide();
    QCOMPARE(f.m_preferences.WindowGeometry(QStringLiteral("listing")).topLeft(),
             fits.topLeft() + QPoint(5, 6));

    // The rule itself: moved in by as little as it takes, shrunk to the room,
    // never below the least size.
    const struct {
      QRect m_wanted;
      QMargins m_frame;
      QRect m_room;
      QSize m_least;
      QRect m_placed;
    } cases[] = {
        {{100, 100, 300, 200}, {}, {0, 0, 1000, 800}, {}, {100, 100, 300, 200}},
        {{900, 700, 300, 200}, {}, {0, 0, 1000, 800}, {}, {700, 600, 300, 200}},
        {{-50, -20, 300, 200}, {4, 30, 4, 4}, {0, 0, 1000, 800}, {}, {0, 0, 300, 200}},
        {{900, 0, 300, 200}, {4, 30, 4, 4}, {0, 0, 1000, 800}, {}, {692, 0, 300, 200}},
        {{10, 10, 3000, 2000}, {}, {0, 0, 1000, 800}, {200, 100}, {0, 0, 1000, 800}},
        {{10, 10, 3000, 2000}, {}, {0, 0, 1000, 800}, {1200, 100}, {0, 0, 1200, 800}},
        {{-3000, 10, 300, 200}, {}, {1920, 0, 1280, 1024}, {}, {1920, 10, 300, 200}},
    };
    for (const auto& c : cases) {
      QCOMPARE(PlacedInside(c.m_wanted, c.m_frame, c.m_room, c.m_least), c.m_placed);
    }
  }

  // Escape cancels every dialog that has nothing to confirm: it closes, and
  // what it would have done is not done.
  void escapeCancelsEveryDialog() {
    Context c;
    const auto escape = [](QWidget& window) {
      window.show();
      QVERIFY(QTest::qWaitForWindowExposed(&window));
      QTest::keyClick(&window, Qt::Key_Escape);
      QVERIFY2(!window.isVisible(), qPrintable(window.windowTitle()));
    };
    {
      TuningSettings settings;
      settings.m_skipTime = 9;
      TuningDialog tuning(settings);
      tuning.DefaultsButton()->click();
      escape(tuning);
      QCOMPARE(settings.m_skipTime, int16_t{9});
    }
    {
      c.m_session->m_listing.m_showRecords = true;
      OptionsDialog options(*c.m_session, c.m_host);
      options.DefaultsButton()->click();
      escape(options);
      QVERIFY(c.m_session->m_listing.m_showRecords);
    }
    {
      FileTypeWindow fileType;
      escape(fileType);
      QCOMPARE(fileType.result(), int(QDialog::Rejected));
    }
    {
      DebugWindow debug(*c.m_session, c.m_host, c.m_dialogs, false);
      escape(debug);
      QVERIFY(!debug.StoreRequested());
    }
    {
      c.m_tape = SmallTape();
      TapeMapWindow map;
      map.Show(c.m_tape, QStringLiteral("tape.wav"));
      escape(map);
    }
    {
      StoreFiad(*c.m_session, c.m_host, PlainFiadBytes("GAME", 2, 10), "GAME");
      ShowBasicListing(c.m_session->m_listing, c.m_session->m_fiads,
                       ListingWorkBuffer(c.m_session->m_tape), 1);
      ListingWindow listing(*c.m_session);
      escape(listing);
    }
    {
      // Escape and the close box of a cancellable progress window press Cancel.
      ProgressWindow progress(QStringLiteral("Tavlin - Recover"), 100, nullptr, true,
                              QStringLiteral("tape.wav"));
      QSignalSpy cancelled(progress.CancelButton(), &QPushButton::clicked);
      progress.show();
      QVERIFY(QTest::qWaitForWindowExposed(&progress));
      QTest::keyClick(&progress, Qt::Key_Escape);
      QCOMPARE(cancelled.count(), 1);
      QCOMPARE(progress.FileLabel()->text(), QStringLiteral("tape.wav"));
    }

    // The program's own boxes: Escape gives the cancelling answer.
    QtDialogs dialogs;
    const auto pressEscape = [] {
      QTimer::singleShot(0, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
          QTest::keyClick(modal, Qt::Key_Escape);
        }
      });
    };
    pressEscape();
    QVERIFY(!dialogs.YesNo("Tavlin - Debug Data", "Do you wish to clear Debug data."));
    pressEscape();
    QVERIFY(!dialogs.InputText("Tavlin - Rename", "Enter name of FIAD.", "GAME"));
    pressEscape();
    QCOMPARE(dialogs.AskUnsaved("Tavlin - Exit", "Never saved: GAME."), UnsavedChoice::Cancel);
    pressEscape();
    QCOMPARE(dialogs.AskFileType(), FileTypeChoice::Cancel);
    pressEscape();
    QCOMPARE(dialogs.AskClash("Tavlin - Files Exist", "GAME.FIAD"), ClashChoice::Cancel);
    pressEscape();
    QCOMPARE(dialogs.AskTape("Tavlin - Save As Tape", "3 FIADs"), TapeChoice::Cancel);
    pressEscape();
    dialogs.Message("Tavlin - About", "Tavlin");  // returns: Escape closed it
  }

  // The time left, once enough is done to tell.
  void timeLeft() {
    const struct {
      double m_fraction;
      qint64 m_elapsedMs;
      const char* m_text;
    } cases[] = {
        {0.01, 5000, ""},                 // too little done
        {0.5, 500, ""},                   // too soon
        {0.5, 10000, "About 0:10 left"},  // as long again
        {0.25, 60000, "About 3:00 left"},
        {0.9, 3600 * 1000, "About 6:40 left"},
        {0.02, 20 * 3600 * 1000, "About 980:00:00 left"},  // hours on
        {1.0, 4000, "About 0:00 left"},
    };
    for (const auto& c : cases) {
      QCOMPARE(ProgressWindow::TimeLeftText(c.m_fraction, c.m_elapsedMs), QString(c.m_text));
    }
    ProgressWindow progress(QStringLiteral("Saving Wav"), 64, nullptr, false,
                            QStringLiteral("TAPE1.wav"));
    QCOMPARE(progress.FileLabel()->text(), QStringLiteral("TAPE1.wav"));
    QVERIFY(progress.Bar()->isTextVisible());
    progress.SetValue(16);
    QCOMPARE(progress.Bar()->text(), QStringLiteral("25 %"));
  }

  // Error boxes show the warning icon, others the information icon.
  void errorBoxesWarn() {
    for (const auto& [title, icon] : {std::pair{"Tavlin - File Error!", QMessageBox::Warning},
                                      std::pair{"Tavlin - Error", QMessageBox::Warning},
                                      std::pair{"Tavlin - About", QMessageBox::Information}}) {
      QMessageBox::Icon shown = QMessageBox::NoIcon;
      QTimer::singleShot(0, [&shown] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
          shown = box->icon();
          box->accept();
        }
      });
      QtDialogs().Message(title, "text");
      QCOMPARE(shown, icon);
    }
  }

 private:
  QTemporaryDir m_dir;
  QString m_wavPath;
};

QTEST_MAIN(WindowSizesTest)
#include "WindowSizesTest.moc"
