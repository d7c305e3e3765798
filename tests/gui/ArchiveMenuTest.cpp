// File > Archive... driven offscreen: off until a Recover has read a
// recording, then the recording kept as a bag in the chosen folder, the
// verdicts in the box at the end, and a bag already there replaced only
// after Yes.
#include <QAction>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QtTest>

#include "GuiTestSupport.h"
#include "archive/Bag.h"
#include "synth/SaveWav.h"

using namespace tavlin;
using namespace tavlin::test;

namespace {

QByteArray Recording() {
  std::vector<uint8_t> image(2 * kRecordBytes);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>((i * 13 + 5) & 0x7F);
  std::vector<uint8_t> wav;
  StreamWav(TuningSettings{}, ProgramFiad("", image), [&wav](std::span<const uint8_t> bytes) {
    wav.insert(wav.end(), bytes.begin(), bytes.end());
  });
  return QByteArray(reinterpret_cast<const char*>(wav.data()), static_cast<qsizetype>(wav.size()));
}

}  // namespace

class ArchiveMenuTest : public QObject {
  Q_OBJECT

 private slots:
  void ArchivesTheRecordingRecoverRead() {
    MainWindowFixture f;
    MainWindow& w = f.Window();
    QAction* archive = FindMenuItem(w.menuBar(), "File", "Archive…");
    QVERIFY(archive != nullptr);
    QVERIFY(!archive->isEnabled());

    QTemporaryDir dir;
    const QString path = dir.filePath("side-b.wav");
    QVERIFY(WriteBytes(path, Recording()));
    f.m_dialogs.m_paths.push_back(path.toStdString());
    w.OpenAction()->trigger();
    QVERIFY(!archive->isEnabled());  // opened, not yet recovered
    w.RecoverAction()->trigger();
    QVERIFY(archive->isEnabled());

    const std::string bags = dir.filePath("bags").toStdString();
    QVERIFY(QDir().mkpath(QString::fromStdString(bags)));
    f.m_dialogs.m_paths.push_back(bags);
    f.m_dialogs.m_calls.clear();
    archive->trigger();
    const std::string bag = bags + "/side-b";
    QVERIFY(CheckBag(bag).Valid());
    QCOMPARE(f.m_dialogs.m_calls.back().m_kind, DialogKind::Message);
    const std::string said = f.m_dialogs.m_calls.back().m_text;
    QVERIFY2(said.starts_with("Archived as '" + bag +
                              "': 1 file, 1 verified.\n\n"
                              "data/files/TAPE1 [!].FIAD verified\n"),
             said.c_str());

    // Again into the same folder: No keeps the bag there as it was, Yes
    // replaces it with a new one that checks.
    const QString marker = QString::fromStdString(bag + "/data/mark.txt");
    QVERIFY(WriteBytes(marker, "kept"));
    f.m_dialogs.m_paths.push_back(bags);
    f.m_dialogs.m_yesNo.push_back(false);
    archive->trigger();
    QCOMPARE(f.m_dialogs.m_calls.back().m_kind, DialogKind::YesNo);
    QVERIFY(QFile::exists(marker));
    f.m_dialogs.m_paths.push_back(bags);
    f.m_dialogs.m_yesNo.push_back(true);
    archive->trigger();
    QVERIFY(!QFile::exists(marker));
    QVERIFY(CheckBag(bag).Valid());
    QCOMPARE(f.m_dialogs.m_calls.back().m_kind, DialogKind::Message);
  }
};

QTEST_MAIN(ArchiveMenuTest)
#include "ArchiveMenuTest.moc"
