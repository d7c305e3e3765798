// Project > Recover driven offscreen: enabled with a recording loaded, the
// files it finds stored as Start stores them, its report in the log, and the
// tape map, whose cells tell how each record was read and where a bad one
// lies on the tape.
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "GuiTestSupport.h"
#include "QtHost.h"
#include "TapeMapWindow.h"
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
  FiadSlot slot;
  slot.m_plainHeader = true;
  SetHeaderByte(slot, PlainHeader::kSectors + 1, 1);
  SetHeaderByte(slot, PlainHeader::kEofOffset, kRecords * kRecordBytes);
  for (int i = 0; i < kRecords * kRecordBytes; ++i) {
    slot.m_entries[kSlotFirstData + i] = static_cast<int16_t>((i * 29 + 7) & 0x7F);
  }
  std::vector<uint8_t> wav;
  StreamWav(TuningSettings{}, slot, [&wav](std::span<const uint8_t> bytes) {
    wav.insert(wav.end(), bytes.begin(), bytes.end());
  });
  if (damage) {
    const size_t copyCells = (kGapBytes + 1 + kRecordBytes + 1) * kBitsPerByte;
    for (int copy = 0; copy < kRecordCopies; ++copy) {
      const size_t copyStart =
          kWavHeaderBytes + kLeaderSamples + kRecordSamples + copy * copyCells * kCellSamples;
      const size_t from = copyStart + (copyCells / 2) * kCellSamples;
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
    const Rgb clean = RecordStatusColour(RecordStatus::CopyA);
    QCOMPARE(map->Picture().At(1, 1), clean);
    map->ClickAt(1, 1);
    QVERIFY2(map->InfoLabel()->text().startsWith("File 1, record 1: copy A, at "),
             qPrintable(map->InfoLabel()->text()));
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
    // Record 2's cell is the second of the row.
    int x = -1;
    for (int column = 0; column < kTapeMapWidth && x < 0; ++column) {
      if (map->Picture().At(column, 1) == RecordStatusColour(RecordStatus::Bad)) x = column;
    }
    QVERIFY(x > 0);
    map->ClickAt(x, 1);
    const QString info = map->InfoLabel()->text();
    QVERIFY2(info.startsWith("File 1, record 2: BAD, at ") && info.contains("Record again from"),
             qPrintable(info));
  }

 private:
  std::unique_ptr<MainWindowFixture> m_f;
  std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_MAIN(RecoverTest)
#include "RecoverTest.moc"
