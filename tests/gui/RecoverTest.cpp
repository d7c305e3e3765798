// Project > Recover driven offscreen: enabled with a recording loaded, the
// files it finds stored as Start stores them, its report in the log, and the
// tape map, whose cells tell how each record was read and where a bad one
// lies on the tape, and the hint after a recording cut off inside its file.
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include "GuiTestSupport.h"
#include "QtHost.h"
#include "TapeMapWindow.h"
#include "TapeTimeline.h"
#include "TimeText.h"
#include "recover/TapeMapPicture.h"
#include "synth/SaveWav.h"

using namespace tavlin;
using namespace tavlin::test;

namespace {

constexpr int kRecords = 3;

// A recording of a FIAD of three records, with half a second of silence
// before it; with `damage`, record 2 loses 100 cells in the middle of its data
// in both copies, which no checksum can rebuild.
QByteArray Recording(bool damage) {
  std::vector<uint8_t> image(kRecords * kRecordBytes);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>((i * 29 + 7) & 0x7F);
  const Fiad slot = ProgramFiad("", image);
  std::vector<uint8_t> wav;
  StreamWav(TuningSettings{}, slot, [&wav](std::span<const uint8_t> bytes) {
    wav.insert(wav.end(), bytes.begin(), bytes.end());
  });
  if (damage) {
    for (TapeCopy copy : {TapeCopy::A, TapeCopy::B}) {
      const int64_t middle = TapeCopyCell(2, copy) + int64_t{kTapeCopyBytes} * kBitsPerByte / 2;
      const int64_t from = kWavHeaderBytes + middle * kCellSamples;
      std::fill_n(wav.begin() + static_cast<std::ptrdiff_t>(from), 100 * kCellSamples,
                  kCentreLevel);
    }
  }
  wav.insert(wav.begin() + kWavHeaderBytes, kSampleRate / 2, kCentreLevel);
  // The header's sizes follow the samples.
  const auto header =
      Pcm8MonoWavHeader(kSampleRate, static_cast<uint32_t>(wav.size() - kWavHeaderBytes));
  std::copy(header.begin(), header.end(), wav.begin());
  return QByteArray(reinterpret_cast<const char*>(wav.data()), static_cast<qsizetype>(wav.size()));
}

// The recording above without damage, twice, one file after the other.
QByteArray TwoFiles() {
  QByteArray wav = Recording(false);
  wav += Recording(false).mid(kWavHeaderBytes);
  const auto header =
      Pcm8MonoWavHeader(kSampleRate, static_cast<uint32_t>(wav.size() - kWavHeaderBytes));
  wav.replace(0, qsizetype{kWavHeaderBytes},
              QByteArray(reinterpret_cast<const char*>(header.data()), kWavHeaderBytes));
  return wav;
}

// The colour the timeline shows at `point`.
QColor ShownAt(TapeTimelineView* view, const QPointF& point) {
  return view->grab().toImage().pixelColor(point.toPoint() * view->devicePixelRatioF());
}

QColor Colour(RecordStatus status) {
  const Rgb rgb = RecordStatusColour(status);
  return {rgb.m_r, rgb.m_g, rgb.m_b};
}

}  // namespace

class RecoverTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    m_f = std::make_unique<MainWindowFixture>();
    m_dir = std::make_unique<QTemporaryDir>();
  }

  void RecoversEveryRecordAndShowsTheTapeMap() {
    MainWindow& w = m_f->Window();
    QVERIFY(!w.RecoverAction()->isEnabled());
    const QString path = m_dir->filePath("clean.wav");
    QVERIFY(WriteBytes(path, Recording(false)));
    m_f->m_dialogs.m_paths.push_back(path.toStdString());
    w.OpenAction()->trigger();
    QVERIFY(w.RecoverAction()->isEnabled());

    w.RecoverAction()->trigger();
    QCOMPARE(ListTexts(w.FiadListBox()), QStringList({"TAPE1"}));
    const std::string log = m_f->GetSession().m_log.Text();
    QVERIFY2(
        log.find("Recover: clean.wav\r\n\r\nFIAD stored as: TAPE1\r\n\r\nFile 1 (TAPE1) at ") !=
            std::string::npos,
        log.c_str());
    QVERIFY2(log.find(": 3 records, all read; speed ") != std::string::npos, log.c_str());
    QVERIFY(log.find("Rec #") == std::string::npos);  // every record clean from copy A
    QVERIFY(w.RecoverAction()->isEnabled());
    QVERIFY(w.StartButton()->isEnabled());

    TapeMapWindow* map = w.TapeMap();
    QVERIFY(map != nullptr);
    QVERIFY(map->isVisible());
    TapeTimelineView* view = map->Timeline();
    QVERIFY(QTest::qWaitForWindowExposed(map));
    for (int r = 0; r < kRecords; ++r) {
      QCOMPARE(ShownAt(view, view->CellBox(0, r).center()), Colour(RecordStatus::CopyA));
    }
    QTest::mouseClick(view, Qt::LeftButton, {}, view->CellBox(0, 0).center().toPoint());
    QVERIFY2(map->InfoLabel()->text().startsWith("File 1, record 1: copy A, at "),
             qPrintable(map->InfoLabel()->text()));
  }

  // The timeline: records where they lie in time under an axis of minutes and
  // seconds, a click marks the record's time on the graphs, zoom and scroll
  // move the stretch shown, the tooltip gives the verdict and the chance it is
  // wrong, and View > Tape Map shows it again without reading anew.
  void TheTapeMapIsATimeline() {
    MainWindow& w = m_f->Window();
    const QString path = m_dir->filePath("worn.wav");
    QVERIFY(WriteBytes(path, Recording(true)));
    m_f->m_dialogs.m_paths.push_back(path.toStdString());
    w.OpenAction()->trigger();
    QVERIFY(!w.TapeMapAction()->isEnabled());
    w.RecoverAction()->trigger();
    QVERIFY(w.TapeMapAction()->isEnabled());
    TapeMapWindow* map = w.TapeMap();
    QVERIFY(QTest::qWaitForWindowExposed(map));
    TapeTimelineView* view = map->Timeline();

    // Each record's cell starts at its time on the tape, the three in order,
    // each a record's two copies long.
    double previous = -1;
    for (int r = 0; r < kRecords; ++r) {
      const double seconds = view->RecordSeconds(0, r);
      QVERIFY(seconds > previous + RecordSpanSeconds() * 0.9);
      QCOMPARE(view->CellBox(0, r).left(), view->XOf(seconds));
      previous = seconds;
    }
    QCOMPARE(ShownAt(view, view->CellBox(0, 1).center()), Colour(RecordStatus::Bad));
    // The axis: ticks a whole step apart, labelled in minutes and seconds.
    const double step = TickStep(view->SecondsPerPixel(), 40);
    QVERIFY(step / view->SecondsPerPixel() >= 40);
    const std::vector<double> ticks =
        TickSeconds(view->StartSeconds(), view->StartSeconds() + view->VisibleSeconds(), step);
    QVERIFY(ticks.size() >= 2);
    QCOMPARE(ticks.front(), 0.0);

    // A click on the BAD record marks its time on the speed and level graphs.
    QVERIFY(!view->MarkerX());
    QTest::mouseClick(view, Qt::LeftButton, {}, view->CellBox(0, 1).center().toPoint());
    QVERIFY(view->Selected() && view->Selected()->m_record == 1);
    const std::optional<double> marker = view->MarkerX();
    QVERIFY(marker && *marker >= view->CellBox(0, 1).left() &&
            *marker <= view->CellBox(0, 1).right() + 1);
    const QImage shown = view->grab().toImage();
    int marked = 0;
    for (int y = view->SpeedBand().top(); y <= view->LevelBand().bottom(); ++y) {
      marked += shown.pixelColor(QPoint(int(*marker), y) * view->devicePixelRatioF()) ==
                QColor(255, 230, 60);
    }
    QVERIFY2(marked > view->SpeedBand().height() / 3, qPrintable(QString::number(marked)));
    // The level runs as a light line along the level graph.
    QSet<int> levelColumns;
    const QRect level = view->LevelBand();
    for (int y = level.top(); y <= level.bottom(); ++y) {
      for (int x = 0; x < view->width(); ++x) {
        const QColor c = shown.pixelColor(QPoint(x, y) * view->devicePixelRatioF());
        if (c.red() > 150 && c.green() > 150 && c.blue() > 150) levelColumns.insert(x);
      }
    }
    QVERIFY2(levelColumns.size() > view->width() / 2,
             qPrintable(QString::number(levelColumns.size())));
    const QString info = map->InfoLabel()->text();
    QVERIFY2(info.contains(MinutesSeconds(view->RecordSeconds(0, 1), true)), qPrintable(info));
    const QString tip = view->RecordText(0, 1);
    QVERIFY2(tip.startsWith("File 1, record 2: BAD\nat ") && tip.contains("Chance it is wrong: "),
             qPrintable(tip));

    // Zoom in about the middle, scroll to the end, and back to the whole tape.
    const double whole = view->SecondsPerPixel();
    QVERIFY(!map->ScrollBar()->maximum());
    map->ZoomInButton()->click();
    QCOMPARE(view->SecondsPerPixel(), whole / 2);
    QVERIFY(map->ScrollBar()->maximum() > 0);
    map->ScrollBar()->setValue(map->ScrollBar()->maximum());
    QVERIFY(view->StartSeconds() > 0);
    QCOMPARE(view->SecondsAt(view->width()), view->StartSeconds() + view->VisibleSeconds());
    QCOMPARE(view->CellBox(0, 1).left(), view->XOf(view->RecordSeconds(0, 1)));
    map->WholeButton()->click();
    QCOMPARE(view->SecondsPerPixel(), whole);
    QCOMPARE(view->StartSeconds(), 0.0);

    // Closed and shown again from the View menu, with nothing read anew.
    const std::string log = m_f->GetSession().m_log.Text();
    map->close();
    QVERIFY(!map->isVisible());
    w.TapeMapAction()->trigger();
    QVERIFY(map->isVisible());
    QCOMPARE(m_f->GetSession().m_log.Text(), log);
  }

  // A full list says so once for the whole recording, naming each file it
  // could not take, as a run's end does.
  // Recover into a list whose 32 slots are taken stores every file it finds
  // after them, and the table shows them; Start's run keeps to the 32 slots
  // and says so in its own box.
  void AFullListTakesEveryRecoveredFileButNotStarts() {
    MainWindow& w = m_f->Window();
    Session& session = m_f->GetSession();
    for (int i = 1; i <= kFiadCapacity; ++i) {
      QVERIFY(
          StoreFiad(session, m_f->Host(), PlainFiadBytes("F" + QByteArray::number(i), 1, 0), "f"));
    }
    QVERIFY(IsFull(session.m_fiads));
    const QString path = m_dir->filePath("two.wav");
    QVERIFY(WriteBytes(path, TwoFiles()));
    m_f->m_dialogs.m_paths.push_back(path.toStdString());
    w.OpenAction()->trigger();
    m_f->m_dialogs.Forget();
    w.RecoverAction()->trigger();
    QVERIFY(w.TapeMap());
    QCOMPARE(m_f->m_dialogs.Messages(), QStringList());
    QCOMPARE(w.FiadListBox()->count(), kFiadCapacity + 2);
    const QStringList shown = ListTexts(w.FiadListBox());
    QVERIFY2(shown.contains(QStringLiteral("TAPE1")) && shown.contains(QStringLiteral("TAPE2")),
             qPrintable(shown.join(QLatin1Char(' '))));
    for (const char* name : {"TAPE1", "TAPE2"}) {
      const int slot = FindSlotByName(session.m_fiads, name);
      QVERIFY2(slot > kFiadCapacity, name);
      QCOMPARE(TapeRecords(session.m_fiads.m_slots[static_cast<size_t>(slot)].m_fiad), kRecords);
    }
    QVERIFY(IsFull(session.m_fiads));  // the list keeps to its slots again

    m_f->m_dialogs.Forget();
    QTest::mouseClick(w.StartButton(), Qt::LeftButton);  // returns when the run has ended
    QCOMPARE(w.FiadListBox()->count(), kFiadCapacity + 2);
    const QStringList boxes = m_f->m_dialogs.Messages();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(
        boxes[0].startsWith(QStringLiteral("Tavlin - Error|Cannot store FIAD, FIAD list full!")),
        qPrintable(boxes[0]));
    QVERIFY(!session.m_fiads.m_holdFullBoxes);
  }

  void TicksAndTimes() {
    struct Case {
      double m_secondsPerPixel;
      int m_leastPixels;
      double m_step;
    };
    const Case cases[] = {{0.001, 50, 0.1}, {0.01, 50, 0.5}, {0.1, 50, 5},   {0.25, 50, 15},
                          {1.0, 50, 60},    {10, 50, 600},   {100, 50, 7200}};
    for (const Case& c : cases) {
      QCOMPARE(TickStep(c.m_secondsPerPixel, c.m_leastPixels), c.m_step);
    }
    QCOMPARE(TickSeconds(7, 31, 10), std::vector<double>({10, 20, 30}));
    QCOMPARE(TickSeconds(0, 0.25, 0.1), std::vector<double>({0, 0.1, 0.2}));
    QCOMPARE(MinutesSeconds(0), QStringLiteral("0:00"));
    QCOMPARE(MinutesSeconds(59.96, true), QStringLiteral("0:59.9"));
    QCOMPARE(MinutesSeconds(754.2), QStringLiteral("12:34"));
    QCOMPARE(MinutesSeconds(3725), QStringLiteral("1:02:05"));
  }

  void ABadRecordIsReportedAndItsPlaceTold() {
    MainWindow& w = m_f->Window();
    const QString path = m_dir->filePath("worn.wav");
    QVERIFY(WriteBytes(path, Recording(true)));
    m_f->m_dialogs.m_paths.push_back(path.toStdString());
    w.OpenAction()->trigger();
    w.RecoverAction()->trigger();
    const std::string log = m_f->GetSession().m_log.Text();
    QVERIFY2(log.find(": 3 records, 1 BAD; ") != std::string::npos, log.c_str());
    QVERIFY2(
        log.find("  Rec #2 at ") != std::string::npos && log.find(": BAD\r\n") != std::string::npos,
        log.c_str());

    TapeMapWindow* map = w.TapeMap();
    QVERIFY(map != nullptr);
    TapeTimelineView* view = map->Timeline();
    QVERIFY(QTest::qWaitForWindowExposed(map));
    QCOMPARE(ShownAt(view, view->CellBox(0, 1).center()), Colour(RecordStatus::Bad));
    QTest::mouseClick(view, Qt::LeftButton, {}, view->CellBox(0, 1).center().toPoint());
    const QString info = map->InfoLabel()->text();
    QVERIFY2(info.startsWith("File 1, record 2: BAD, at ") && info.contains("Record again from"),
             qPrintable(info));
    QCOMPARE(w.HintLabel()->text(), QString());  // BAD, but the recording goes on past it
  }

  // A recording cut off inside its file: the hint names the recording, the
  // file and the records it lacks.
  // Project > Recover with Another Take: after a Recover that left record 2
  // BAD, another take of the tape is read with it, every record from both.
  void AnotherTakeIsReadWithTheLastRecover() {
    MainWindow& w = m_f->Window();
    QVERIFY(!w.RecoverAnotherTakeAction()->isEnabled());
    const QString worn = m_dir->filePath("worn.wav");
    const QString again = m_dir->filePath("again.wav");
    QVERIFY(WriteBytes(worn, Recording(true)));
    QVERIFY(WriteBytes(again, Recording(false)));
    m_f->m_dialogs.m_paths.push_back(worn.toStdString());
    w.OpenAction()->trigger();
    w.RecoverAction()->trigger();
    QVERIFY(w.RecoverAnotherTakeAction()->isEnabled());
    QCOMPARE(ListTexts(w.FiadListBox()), QStringList({"TAPE1"}));

    m_f->m_dialogs.m_paths.push_back(again.toStdString());
    w.RecoverAnotherTakeAction()->trigger();
    QCOMPARE(ListTexts(w.FiadListBox()), QStringList({"TAPE2", "TAPE1"}));  // newest first
    const std::string log = m_f->GetSession().m_log.Text();
    const size_t fused = log.find("Recover: worn.wav, again.wav\r\n");
    QVERIFY2(fused != std::string::npos, log.c_str());
    QVERIFY2(log.find(": 3 records, all read; ", fused) != std::string::npos, log.c_str());
    QVERIFY2(log.find("Capture 2: again.wav", fused) != std::string::npos, log.c_str());
    // TAPE2 holds the program whole, record 2 from the second take.
    const FiadList& list = m_f->GetSession().m_fiads;
    const Fiad& whole = list.m_slots[FindSlotByName(list, "TAPE2")].m_fiad;
    std::vector<uint8_t> image(kRecords * kRecordBytes);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>((i * 29 + 7) & 0x7F);
    QVERIFY(std::equal(image.begin(), image.end(), whole.m_data.begin()));
  }

  void ARecordingThatEndsInsideAFileSaysSo() {
    MainWindow& w = m_f->Window();
    QByteArray wav = Recording(false);
    const int64_t cut =
        kWavHeaderBytes + kSampleRate / 2 + TapeCopyCell(2, TapeCopy::A) * kCellSamples;
    wav.truncate(static_cast<qsizetype>(cut));
    const auto header =
        Pcm8MonoWavHeader(kSampleRate, static_cast<uint32_t>(wav.size() - kWavHeaderBytes));
    wav.replace(0, qsizetype{kWavHeaderBytes},
                QByteArray(reinterpret_cast<const char*>(header.data()), kWavHeaderBytes));
    const QString path = m_dir->filePath("cut.wav");
    QVERIFY(WriteBytes(path, wav));
    m_f->m_dialogs.m_paths.push_back(path.toStdString());
    w.OpenAction()->trigger();
    w.RecoverAction()->trigger();
    QCOMPARE(ListTexts(w.FiadListBox()), QStringList({"TAPE1"}));
    QCOMPARE(w.HintLabel()->text(),
             QStringLiteral("'cut.wav' ends inside its file 1 (TAPE1): records 2 to 3 of 3 were "
                            "not found before its end"));
  }

 private:
  std::unique_ptr<MainWindowFixture> m_f;
  std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_MAIN(RecoverTest)
#include "RecoverTest.moc"
