// Disk images in the window: File > Open (and so a drop) of an image puts its
// files into the FIAD list, as many as fit, saying which could not come;
// File > Save to Disk Image puts the selected or every FIAD onto a new or an
// existing image, or says why not and leaves the image as it was.
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QUrl>

#include "DiskImageDialog.h"
#include "GuiTestSupport.h"
#include "QtHost.h"
#include "core/DiskTestFiles.h"
#include "disk/DiskCatalogue.h"
#include "disk/DiskCheck.h"
#include "disk/DiskEdit.h"
#include "disk/DiskFile.h"
#include "fiad/FiadList.h"

using namespace tavlin;
using namespace tavlin::test;

class DiskImageGuiTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void OpensTheFilesOfADiskImage();
  void ADroppedTrackDumpOpensAsOpenDoes();
  void AFullListSaysWhatItLeftOut();
  void UnreadableFilesAreNamed();
  void SavesEveryFiadOnANewImage();
  void AddsTheSelectedFiadToAnImageOrSaysWhyNot();
  void TheDialogAsksWhatTheDiskNeeds();

 private:
  // Writes the disk as a sector dump and opens it through File > Open.
  void OpenDisk(const DiskImage& disk, const QString& name);
  // Stores `fiad` in the list as Open stores it.
  void Store(const Fiad& fiad);
  std::string Path(const QString& name) const { return m_dir->filePath(name).toStdString(); }

  std::unique_ptr<MainWindowFixture> m_f;
  std::unique_ptr<QTemporaryDir> m_dir;
};

void DiskImageGuiTest::init() {
  m_f = std::make_unique<MainWindowFixture>();
  m_dir = std::make_unique<QTemporaryDir>();
  QVERIFY(m_dir->isValid());
}

void DiskImageGuiTest::OpenDisk(const DiskImage& disk, const QString& name) {
  const std::string path = Path(name);
  WriteAll(path, SectorDumpBytes(disk));
  m_f->m_dialogs.m_paths.push_back(path);
  m_f->Window().OpenAction()->trigger();
}

void DiskImageGuiTest::Store(const Fiad& fiad) {
  Session& session = m_f->GetSession();
  QVERIFY(AddFiadToList(session.m_fiads, session.m_log, m_f->Host(), fiad) > 0);
  m_f->Window().RefreshFiadList();
}

void DiskImageGuiTest::OpensTheFilesOfADiskImage() {
  DiskImage disk = BlankDisk(*FindGeometry("DSDD"), "GAMES");
  const Fiad prog = ProgramFiad("PROG", RecordImage(9, [](int i) { return i * 3; }));
  const Fiad text = MakeDiskFiad("TEXT", FileFlags::kVariable, 3, 80, 70, 12, 70, 4);
  QVERIFY(AddDiskFile(disk, prog, false));
  QVERIFY(AddDiskFile(disk, text, false));
  OpenDisk(disk, "games.dsk");

  MainWindow& w = m_f->Window();
  // Stored in the index's order, so the newest, TEXT, is on top.
  QCOMPARE(ListTexts(w.FiadListBox()), QStringList({"TEXT", "PROG"}));
  QVERIFY(m_f->m_dialogs.Messages().isEmpty());
  const FiadList& list = m_f->GetSession().m_fiads;
  const Fiad& stored = list.m_slots[FindSlotByName(list, "TEXT")].m_fiad;
  QCOMPARE(stored.m_flags.Byte(), text.m_flags.Byte());
  QCOMPARE(stored.m_sectors, 70);  // more than a FIAD file Open takes; kept whole
  QCOMPARE(stored.m_level3Records, 70);
  QVERIFY(stored.m_data == text.m_data);
  QCOMPARE(stored.m_kind, FiadHeaderKind::Tifiles);
  const Fiad& program = list.m_slots[FindSlotByName(list, "PROG")].m_fiad;
  QCOMPARE(TapeRecords(program), 9);  // a program that fits a tape: Save As WAV takes it
}

void DiskImageGuiTest::ADroppedTrackDumpOpensAsOpenDoes() {
  DiskImage disk = BlankDisk(*FindGeometry("DSSD"), "TRACKS");
  QVERIFY(AddDiskFile(disk, MakeDiskFiad("ONE", FileFlags::kProgram, 0, 0, 3, 0, 0, 1), false));
  QVERIFY(AddDiskFile(disk, MakeDiskFiad("TWO", FileFlags::kVariable, 3, 80, 2, 0, 2, 2), false));
  const std::string path = Path("tracks.dtk");
  WriteAll(path, MakeTrackDump(disk, kFmTrack, 2, 40));
  m_f->Show();
  MainWindow& w = m_f->Window();
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
  QVERIFY(DropOn(w, data).m_dropped);
  QCOMPARE(ListTexts(w.FiadListBox()), QStringList({"TWO", "ONE"}));
  QVERIFY(m_f->m_dialogs.m_calls.empty());
}

void DiskImageGuiTest::AFullListSaysWhatItLeftOut() {
  DiskImage disk = BlankDisk(*FindGeometry("DSDD"), "MANY");
  for (int i = 1; i <= kFiadCapacity + 3; ++i) {
    char name[8];
    std::snprintf(name, sizeof name, "F%02d", i);
    QVERIFY(AddDiskFile(disk, MakeDiskFiad(name, FileFlags::kProgram, 0, 0, 1, 10, 0, i), false));
  }
  OpenDisk(disk, "many.dsk");
  QCOMPARE(m_f->Window().FiadListBox()->count(), kFiadCapacity);
  QCOMPARE(m_f->m_dialogs.Messages(),
           QStringList({QString::fromStdString(
               std::string(kFiadListFullTitle) + "|" +
               FiadListFullText("The FIAD list is full and these files of many.dsk were not "
                                "stored:\r\n  F33\r\n  F34\r\n  F35\r\n"))}));
}

void DiskImageGuiTest::UnreadableFilesAreNamed() {
  DiskImage disk = BlankDisk(*FindGeometry("SSSD"), "HURT");
  QVERIFY(AddDiskFile(disk, MakeDiskFiad("GOOD", FileFlags::kProgram, 0, 0, 2, 0, 0), false));
  QVERIFY(AddDiskFile(disk, MakeDiskFiad("BAD", FileFlags::kProgram, 0, 0, 2, 0, 0), false));
  disk.Sector(3)[29] |= 0x0F;  // BAD's chain now starts beyond the disk
  OpenDisk(disk, "hurt.dsk");
  QCOMPARE(ListTexts(m_f->Window().FiadListBox()), QStringList({"GOOD"}));
  QCOMPARE(m_f->m_dialogs.Messages(),
           QStringList({"Tavlin - Warning|These files of the disk 'HURT' cannot be read:\r\n"
                        "  BAD: its data chain points at sector 3876, outside the disk (of 360 "
                        "sectors)\r\n"}));
}

void DiskImageGuiTest::SavesEveryFiadOnANewImage() {
  const Fiad game = ProgramFiad("GAME", RecordImage(5, [](int i) { return i; }));
  const Fiad notes = MakeDiskFiad("NOTES", FileFlags::kInternal, 2, 128, 3, 0, 6, 8);
  Store(game);
  Store(notes);
  const std::string path = Path("new.dsk");
  m_f->m_dialogs.m_paths.push_back(path);
  m_f->m_dialogs.m_diskSaves.push_back(DiskSaveChoice{true, "SSSD", "MINE", false});
  m_f->Window().SaveToDiskAction()->trigger();

  QCOMPARE(m_f->m_dialogs.m_diskQuestions.size(), size_t{1});
  const DiskSaveQuestion& asked = m_f->m_dialogs.m_diskQuestions[0];
  QCOMPARE(asked.m_imageExists, false);
  QCOMPARE(asked.m_fiadCount, 2);
  QCOMPARE(asked.m_volume, std::string("NEW"));
  QVERIFY(m_f->m_dialogs.Messages().isEmpty());
  QCOMPARE(m_f->Window().HintLabel()->text(),
           QStringLiteral("Saved 2 FIADs on the disk image %1").arg(QString::fromStdString(path)));

  const DiskRead read = ReadDiskImageFile(path);
  QVERIFY(read.m_image);
  QCOMPARE(read.m_image->SectorCount(), 360);
  QVERIFY(CheckDisk(*read.m_image).empty());
  const DiskCatalogue catalogue = ReadCatalogue(*read.m_image);
  QCOMPARE(catalogue.m_volume.m_name, std::string("MINE"));
  QCOMPARE(catalogue.m_files.size(), size_t{2});
  const FiadRead back =
      TakeDiskFile(*read.m_image, *FindDiskFile(catalogue, "NOTES"), FiadHeaderKind::Tifiles);
  QVERIFY(back.m_fiad);
  QVERIFY(back.m_fiad->m_data == notes.m_data);
  QCOMPARE(back.m_fiad->m_level3Records, 6);
}

void DiskImageGuiTest::AddsTheSelectedFiadToAnImageOrSaysWhyNot() {
  const std::string path = Path("old.dsk");
  DiskImage disk = BlankDisk(*FindGeometry("DSSD"), "OLD");
  QVERIFY(AddDiskFile(disk, MakeDiskFiad("GAME", FileFlags::kProgram, 0, 0, 1, 0, 0, 1), false));
  WriteAll(path, SectorDumpBytes(disk));
  const Bytes before = ReadAll(path);

  const Fiad game = ProgramFiad("GAME", RecordImage(6, [](int i) { return 200 - i; }));
  Store(MakeDiskFiad("OTHER", FileFlags::kProgram, 0, 0, 1, 0, 0));
  Store(game);
  m_f->Window().FiadListBox()->setCurrentRow(0);  // GAME, the newest
  m_f->m_dialogs.m_paths = {path, path};
  m_f->m_dialogs.m_diskSaves = {DiskSaveChoice{false, "", "", false},
                                DiskSaveChoice{false, "", "", true}};
  m_f->Window().SaveToDiskAction()->trigger();
  QCOMPARE(m_f->m_dialogs.m_diskQuestions.at(0).m_imageExists, true);
  QCOMPARE(m_f->m_dialogs.m_diskQuestions.at(0).m_selected, std::string("GAME"));
  QCOMPARE(m_f->m_dialogs.Messages(),
           QStringList({QString::fromStdString("Tavlin - File Error!|'" + path +
                                               "': the disk holds a file named GAME already.\r\n"
                                               "\r\nThe disk image was not changed.")}));
  QVERIFY(ReadAll(path) == before);

  // Asked to replace, the selected FIAD alone goes on.
  m_f->Window().SaveToDiskAction()->trigger();
  QCOMPARE(m_f->m_dialogs.Messages().size(), 1);
  const DiskRead read = ReadDiskImageFile(path);
  QVERIFY(read.m_image);
  const DiskCatalogue catalogue = ReadCatalogue(*read.m_image);
  QCOMPARE(catalogue.m_files.size(), size_t{1});
  QCOMPARE(catalogue.m_files[0].m_sectors, game.m_sectors);
}

void DiskImageGuiTest::TheDialogAsksWhatTheDiskNeeds() {
  DiskImageDialog fresh(DiskSaveQuestion{"new.dsk", false, "GAME", 3, "NEW"});
  QVERIFY(fresh.GeometryBox() != nullptr);
  QCOMPARE(fresh.GeometryBox()->count(), static_cast<int>(DiskGeometries().size()));
  QCOMPARE(fresh.GeometryBox()->currentData().toString(), QStringLiteral("DSDD"));
  QVERIFY(fresh.SelectedButton()->isChecked());
  QVERIFY(fresh.ReplaceBox()->isHidden());
  QVERIFY(fresh.OkButton()->isEnabled());
  fresh.VolumeField()->setText(QStringLiteral("MY DISK"));
  QVERIFY(!fresh.OkButton()->isEnabled());
  QCOMPARE(fresh.ProblemLabel()->text(),
           QStringLiteral("The volume name: 'MY DISK' is no TI name: it may not hold a blank, a "
                          "dot or a control character."));
  fresh.VolumeField()->setText(QStringLiteral("MYDISK"));
  QVERIFY(fresh.OkButton()->isEnabled());
  fresh.GeometryBox()->setCurrentIndex(fresh.GeometryBox()->findData(QStringLiteral("SSDD")));
  fresh.AllButton()->setChecked(true);
  const DiskSaveChoice choice = fresh.Choice();
  QCOMPARE(choice.m_all, true);
  QCOMPARE(choice.m_geometry, std::string("SSDD"));
  QCOMPARE(choice.m_volume, std::string("MYDISK"));

  DiskImageDialog existing(DiskSaveQuestion{"old.dsk", true, "", 2, ""});
  QVERIFY(existing.GeometryBox() == nullptr);
  QVERIFY(existing.VolumeField() == nullptr);
  QVERIFY(!existing.ReplaceBox()->isHidden());
  QVERIFY(!existing.SelectedButton()->isEnabled());  // nothing is selected
  QVERIFY(existing.AllButton()->isChecked());
  existing.ReplaceBox()->setChecked(true);
  QCOMPARE(existing.Choice().m_replace, true);
}

QTEST_MAIN(DiskImageGuiTest)
#include "DiskImageGuiTest.moc"
