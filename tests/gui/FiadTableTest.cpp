// The FIAD table of the main window: its columns for a FIAD read from a
// recording, one opened as a FIAD file, a disk image's file and program
// texts; several rows selected for Save All and Delete; Undo and Redo of
// Delete and Rename (F2 in place, with the reason a name is refused); a box
// of tapes read into a folder that already holds one of its names; the
// question before Save All replaces files; Start twice on one recording; and
// File > Open Recent.
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QUrl>

#include "GuiTestSupport.h"
#include "QtHost.h"
#include "SoundWindows.h"
#include "core/DiskTestFiles.h"
#include "disk/DiskCatalogue.h"
#include "disk/DiskEdit.h"
#include "disk/DiskFile.h"
#include "fiad/FiadList.h"
#include "synth/SaveWav.h"

using namespace tavlin;
using namespace tavlin::test;

namespace {

using Column = FiadTableModel::Column;

// A recording of `fiad` as Save As writes it, after half a second of silence.
QByteArray RecordingOf(const Fiad& fiad) {
  std::vector<uint8_t> wav;
  StreamWav(TuningSettings{}, fiad, [&wav](std::span<const uint8_t> bytes) {
    wav.insert(wav.end(), bytes.begin(), bytes.end());
  });
  wav.insert(wav.begin() + kWavHeaderBytes, kSampleRate / 2, kCentreLevel);
  const auto header =
      Pcm8MonoWavHeader(kSampleRate, static_cast<uint32_t>(wav.size() - kWavHeaderBytes));
  std::copy(header.begin(), header.end(), wav.begin());
  return QByteArray(reinterpret_cast<const char*>(wav.data()), static_cast<qsizetype>(wav.size()));
}

// A program of three tape records whose bytes are no BASIC program.
Fiad ThreeRecords(int seed) {
  std::vector<uint8_t> image(3 * kRecordBytes);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>((i * 29 + seed) & 0x7F);
  return ProgramFiad("", image);
}

QStringList FolderFiles(const QString& folder) {
  return QDir(folder).entryList(QDir::Files, QDir::Name);
}

}  // namespace

class FiadTableTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void ColumnsSayWhatEachFiadIsAndWhereItCameFrom();
  void SeveralSelectedRowsAreSavedAndDeletedTogether();
  void SeveralSelectedRowsGoOntoADiskImageAndIntoPlay();
  void UndoAndRedoOfDeleteAndRename();
  void F2RefusesANameAndSaysWhy();
  void ABoxOfTapesIsReadIntoAFolderWithoutReplacingAFile();
  void ABoxOfTapesStoresPastTheThirtyTwoSlots();
  void SaveAllAsksOnceBeforeReplacingFiles();
  void StartTwiceAsksWhetherToReplaceWhatItStored();
  void OpenRecentOffersTheLastFilesNewestFirst();

 private:
  // Opens `name` of the test's folder, holding `bytes`, as File > Open does.
  void Open(const QString& name, const QByteArray& bytes);
  QString Path(const QString& name) const { return m_dir->filePath(name); }
  QString Cell(int row, Column column) const {
    return m_f->Window().FiadListBox()->Model()->Text(row, column);
  }

  std::unique_ptr<MainWindowFixture> m_f;
  std::unique_ptr<QTemporaryDir> m_dir;
};

void FiadTableTest::init() {
  m_f = std::make_unique<MainWindowFixture>();
  m_f->Show();
  m_f->GetSession().m_settings.m_skipTime = 0;
  m_dir = std::make_unique<QTemporaryDir>();
  QVERIFY(m_dir->isValid());
}

void FiadTableTest::Open(const QString& name, const QByteArray& bytes) {
  QVERIFY(WriteBytes(Path(name), bytes));
  m_f->m_dialogs.m_paths.push_back(Path(name).toStdString());
  m_f->Window().OpenAction()->trigger();
}

void FiadTableTest::ColumnsSayWhatEachFiadIsAndWhereItCameFrom() {
  MainWindow& w = m_f->Window();
  FiadTableModel* model = w.FiadListBox()->Model();
  QStringList headers;
  for (int c = 0; c < model->columnCount(); ++c)
    headers << model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
  QCOMPARE(headers, QStringList({"Name", "Type", "Size", "Records", "BAD", "From", "Saved"}));

  // A TI BASIC program text, then its recording read by Start.
  QByteArray text;
  for (int line = 1; line <= 30; ++line) text += QByteArray::number(line * 10) + " PRINT 1\n";
  m_f->m_dialogs.m_texts.push_back("PROG");
  Open("prog.txt", text);
  QCOMPARE(ListTexts(w.FiadListBox()), QStringList({"PROG"}));
  QCOMPARE(Cell(0, Column::kType), QStringLiteral("TI BASIC"));
  QCOMPARE(Cell(0, Column::kFrom), QStringLiteral("text prog.txt"));
  QCOMPARE(Cell(0, Column::kSaved), QString());  // a text, not yet a FIAD file
  Session& session = m_f->GetSession();
  const Fiad program = session.m_fiads.m_slots[FindSlotByName(session.m_fiads, "PROG")].m_fiad;
  QVERIFY(SaveWav(session.m_settings, program, Path("prog.wav").toStdString()));
  w.FiadListBox()->setCurrentRow(0);
  QTest::mouseClick(w.DeleteButton(), Qt::LeftButton);
  m_f->m_dialogs.m_paths.push_back(Path("prog.wav").toStdString());
  w.OpenAction()->trigger();
  QTest::mouseClick(w.StartButton(), Qt::LeftButton);
  QCOMPARE(ListTexts(w.FiadListBox()), QStringList({"TAPE1"}));
  QCOMPARE(Cell(0, Column::kType), QStringLiteral("TI BASIC"));
  // A tape file ends at a record's end.
  QCOMPARE(Cell(0, Column::kSize), QString::number(TapeRecords(program) * kRecordBytes));
  QCOMPARE(Cell(0, Column::kRecords), QString::number(TapeRecords(program)));
  QCOMPARE(Cell(0, Column::kBad), QStringLiteral("0"));
  QVERIFY2(Cell(0, Column::kFrom).startsWith("prog.wav, ends at 0:0"),
           qPrintable(Cell(0, Column::kFrom)));
  QCOMPARE(Cell(0, Column::kSaved), QStringLiteral("not saved"));

  // A FIAD file: nine records of bytes that are no program.
  Open("game", PlainFiadBytes("GAME", 3, 64));
  QCOMPARE(ListTexts(w.FiadListBox()), QStringList({"GAME", "TAPE1"}));
  QCOMPARE(Cell(0, Column::kType), QStringLiteral("PROGRAM"));
  QCOMPARE(Cell(0, Column::kSize), QStringLiteral("576"));
  QCOMPARE(Cell(0, Column::kRecords), QStringLiteral("9"));
  QCOMPARE(Cell(0, Column::kBad), QString());
  QCOMPARE(Cell(0, Column::kFrom), QStringLiteral("FIAD file game"));
  QCOMPARE(Cell(0, Column::kSaved), QStringLiteral("saved"));

  // A disk image's DIS/VAR 80 file of 12 records.
  DiskImage disk = BlankDisk(*FindGeometry("SSSD"), "GAMES");
  QVERIFY(
      AddDiskFile(disk, MakeDiskFiad("NOTES", FileFlags::kVariable, 3, 80, 70, 12, 70, 4), false));
  WriteAll(Path("games.dsk").toStdString(), SectorDumpBytes(disk));
  m_f->m_dialogs.m_paths.push_back(Path("games.dsk").toStdString());
  w.OpenAction()->trigger();
  QCOMPARE(ListTexts(w.FiadListBox()).first(), QStringLiteral("NOTES"));
  QCOMPARE(Cell(0, Column::kType), QStringLiteral("DIS/VAR 80"));
  QCOMPARE(Cell(0, Column::kFrom), QStringLiteral("disk image games.dsk"));
  QCOMPARE(Cell(0, Column::kBad), QString());

  // A program text that only Extended BASIC reads.
  m_f->m_dialogs.m_texts.push_back("RACE");
  Open("race.txt", "10 PRINT 1::PRINT 2\n");
  QCOMPARE(ListTexts(w.FiadListBox()).first(), QStringLiteral("RACE"));
  QCOMPARE(Cell(0, Column::kType), QStringLiteral("Extended BASIC"));
  QCOMPARE(Cell(0, Column::kFrom), QStringLiteral("text race.txt"));
  // The first column is the list's text, nothing more.
  for (int row = 0; row < w.FiadListBox()->count(); ++row) {
    QCOMPARE(Cell(row, Column::kName),
             ToDisplay(m_f->GetSession().m_fiads.m_items[static_cast<size_t>(row)]));
  }
}

void FiadTableTest::SeveralSelectedRowsAreSavedAndDeletedTogether() {
  MainWindow& w = m_f->Window();
  for (const char* name : {"ONE", "TWO", "THREE"}) {
    QVERIFY(StoreFiad(m_f->GetSession(), m_f->Host(), PlainFiadBytes(name, 1, 0), name));
  }
  QCOMPARE(ListTexts(w.FiadListBox()), QStringList({"THREE", "TWO", "ONE"}));
  ClickListItem(w.FiadListBox(), 0);
  ClickListItem(w.FiadListBox(), 2, Qt::ControlModifier);
  QCOMPARE(w.SelectedItems(), std::vector<int>({0, 2}));
  QVERIFY(w.SaveAsAction()->isEnabled() && w.DeleteButton()->isEnabled());

  // Save All writes the two selected ones only.
  QTemporaryDir folder;
  m_f->m_dialogs.m_paths.push_back(folder.path().toStdString());
  w.SaveAllAction()->trigger();
  QCOMPARE(FolderFiles(folder.path()),
           QStringList({"ONE.FIAD", "ONE.TXT", "THREE.FIAD", "THREE.TXT"}));
  QVERIFY(m_f->m_dialogs.CallsOf(DialogKind::Clash).empty());
  // Written now; TWO came from no file and was not written.
  QCOMPARE(Cell(0, Column::kSaved), QStringLiteral("saved"));
  QCOMPARE(Cell(1, Column::kSaved), QString());
  QCOMPARE(Cell(2, Column::kSaved), QStringLiteral("saved"));

  // Save As asks the file type once, whether to make one tape (no: one
  // recording each) and a folder for both; WAVs beside a file of one of
  // their names keep it when asked to.
  QTemporaryDir wavs;
  QVERIFY(WriteBytes(wavs.filePath("ONE.wav"), "kept"));
  m_f->m_dialogs.m_fileTypes.push_back(FileTypeChoice::Wav);
  m_f->m_dialogs.m_tapes.push_back(TapeChoice::EachRecording);
  m_f->m_dialogs.m_paths.push_back(wavs.path().toStdString());
  m_f->m_dialogs.m_clashes.push_back(ClashChoice::KeepBoth);
  m_f->m_dialogs.Forget();
  w.SaveAsAction()->trigger();
  QCOMPARE(m_f->m_dialogs.CallsOf(DialogKind::FileType).size(), size_t{1});
  QCOMPARE(m_f->m_dialogs.CallsOf(DialogKind::Tape).size(), size_t{1});
  QCOMPARE(m_f->m_dialogs.CallsOf(DialogKind::Clash).size(), size_t{1});
  QCOMPARE(FolderFiles(wavs.path()), QStringList({"ONE.wav", "ONE~2.wav", "THREE.wav"}));
  QCOMPARE(ReadBytes(wavs.filePath("ONE.wav")), QByteArray("kept"));
  QVERIFY(ReadBytes(wavs.filePath("THREE.wav")).startsWith("RIFF"));

  // Delete removes both as one step.
  QTest::mouseClick(w.DeleteButton(), Qt::LeftButton);
  QCOMPARE(ListTexts(w.FiadListBox()), QStringList({"TWO"}));
  QCOMPARE(FindSlotByName(m_f->GetSession().m_fiads, "ONE"), -1);
  QCOMPARE(w.UndoStack()->count(), 1);
}

void FiadTableTest::SeveralSelectedRowsGoOntoADiskImageAndIntoPlay() {
  MainWindow& w = m_f->Window();
  for (const char* name : {"ONE", "TWO", "THREE"}) {
    QVERIFY(StoreFiad(m_f->GetSession(), m_f->Host(), PlainFiadBytes(name, 1, 0), name));
  }
  ClickListItem(w.FiadListBox(), 0);
  ClickListItem(w.FiadListBox(), 2, Qt::ShiftModifier);    // a range: all three
  ClickListItem(w.FiadListBox(), 1, Qt::ControlModifier);  // TWO out again
  QCOMPARE(w.SelectedItems(), std::vector<int>({0, 2}));
  const std::string path = Path("two.dsk").toStdString();
  m_f->m_dialogs.m_paths.push_back(path);
  m_f->m_dialogs.m_diskSaves.push_back(DiskSaveChoice{false, "SSSD", "TWO", false});
  w.SaveToDiskAction()->trigger();
  QCOMPARE(m_f->m_dialogs.m_diskQuestions.size(), size_t{1});
  QCOMPARE(m_f->m_dialogs.m_diskQuestions[0].m_selected, std::string("ONE and THREE"));
  QCOMPARE(m_f->m_dialogs.m_diskQuestions[0].m_selectedCount, 2);
  const DiskRead read = ReadDiskImageFile(path);
  QVERIFY(read.m_image);
  const DiskCatalogue catalogue = ReadCatalogue(*read.m_image);
  QCOMPARE(catalogue.m_files.size(), size_t{2});
  QVERIFY(FindDiskFile(catalogue, "ONE") && FindDiskFile(catalogue, "THREE"));
  QVERIFY(!FindDiskFile(catalogue, "TWO"));

  // Play ticks the selected ones.
  w.SetSoundConnector([](std::unique_ptr<SoundSystem>&) {
    return Outcome::Fail("No sound server answers (Connection refused).");
  });
  w.PlayAction()->trigger();
  QVERIFY(w.Player());
  QStringList ticked;
  QListWidget* box = w.Player()->FiadBox();
  for (int i = 0; i < box->count(); ++i) {
    if (box->item(i)->checkState() == Qt::Checked) ticked << box->item(i)->text();
  }
  ticked.sort();
  QCOMPARE(ticked, QStringList({"ONE", "THREE"}));
  w.Player()->close();
}

void FiadTableTest::UndoAndRedoOfDeleteAndRename() {
  MainWindow& w = m_f->Window();
  const QByteArray game = PlainFiadBytes("GAME", 3, 64);
  for (const auto& [name, bytes] : {std::pair{"GAME", game},
                                    {"CHESS", PlainFiadBytes("CHESS", 1, 0)},
                                    {"GO", PlainFiadBytes("GO", 2, 0)}}) {
    QVERIFY(StoreFiad(m_f->GetSession(), m_f->Host(), bytes, name));
  }
  QCOMPARE(ListTexts(w.FiadListBox()), QStringList({"GO", "CHESS", "GAME"}));
  QCOMPARE(w.UndoAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
  QCOMPARE(w.RedoAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
  QVERIFY(!w.UndoAction()->isEnabled());

  // Delete GO and GAME; Undo puts both back where they were, bytes and all.
  ClickListItem(w.FiadListBox(), 0);
  ClickListItem(w.FiadListBox(), 2, Qt::ControlModifier);
  QTest::mouseClick(w.DeleteButton(), Qt::LeftButton);
  QCOMPARE(ListTexts(w.FiadListBox()), QStringList({"CHESS"}));
  QVERIFY(w.UndoAction()->isEnabled());
  w.UndoAction()->trigger();
  QCOMPARE(ListTexts(w.FiadListBox()), QStringList({"GO", "CHESS", "GAME"}));
  const Session& session = m_f->GetSession();
  const int slot = FindSlotByName(session.m_fiads, "GAME");
  QVERIFY(slot > 0);
  const std::vector<uint8_t> bytes = FiadFileBytes(session.m_fiads.m_slots[slot].m_fiad);
  QCOMPARE(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())), game);
  QCOMPARE(w.SelectedItems(), std::vector<int>({0, 2}));  // selected again
  w.RedoAction()->trigger();
  QCOMPARE(ListTexts(w.FiadListBox()), QStringList({"CHESS"}));
  w.UndoAction()->trigger();

  // Rename by the button (its question), then Undo and Redo.
  ClickListItem(w.FiadListBox(), 1);
  m_f->m_dialogs.m_texts.push_back("KING");
  QTest::mouseClick(w.RenameButton(), Qt::LeftButton);
  QCOMPARE(ListTexts(w.FiadListBox()), QStringList({"GO", "KING", "GAME"}));
  QVERIFY(FindSlotByName(session.m_fiads, "KING") > 0);
  w.UndoAction()->trigger();
  QCOMPARE(ListTexts(w.FiadListBox()), QStringList({"GO", "CHESS", "GAME"}));
  QCOMPARE(FindSlotByName(session.m_fiads, "KING"), -1);
  QVERIFY(FindSlotByName(session.m_fiads, "CHESS") > 0);
  w.RedoAction()->trigger();
  QCOMPARE(ListTexts(w.FiadListBox()), QStringList({"GO", "KING", "GAME"}));

  // An undo whose name was taken meanwhile says so and changes nothing.
  ClickListItem(w.FiadListBox(), 0);
  QTest::mouseClick(w.DeleteButton(), Qt::LeftButton);  // GO
  QVERIFY(StoreFiad(m_f->GetSession(), m_f->Host(), PlainFiadBytes("GO", 1, 0, 5), "go"));
  m_f->m_dialogs.Forget();
  w.UndoAction()->trigger();
  QCOMPARE(ListTexts(w.FiadListBox()), QStringList({"GO", "KING", "GAME"}));
  QCOMPARE(m_f->m_dialogs.Messages().size(), 1);
  QVERIFY(m_f->m_dialogs.Messages().first().contains("could not bring back GO"));
}

void FiadTableTest::F2RefusesANameAndSaysWhy() {
  MainWindow& w = m_f->Window();
  for (const char* name : {"GAME", "CHESS"}) {
    QVERIFY(StoreFiad(m_f->GetSession(), m_f->Host(), PlainFiadBytes(name, 1, 0), name));
  }
  FiadTable* table = w.FiadListBox();
  // Typed into the name's cell: F2, the text, Enter.
  const auto typeName = [table](const QString& text) {
    table->setFocus();
    QTest::keyClick(table, Qt::Key_F2);
    auto* editor = table->findChild<QLineEdit*>();
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    // The view commits the editor's text from the event loop, and deletes
    // the editor later.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  };
  const struct {
    QString m_typed;
    QString m_reason;  // empty: taken
  } cases[] = {
      {"KNIGHTMOVES", "CHESS was not renamed to \"KNIGHTMOVES\": at most 10 characters."},
      {"GAME", "CHESS was not renamed to \"GAME\": a FIAD with that name exists."},
      {"   ", "CHESS was not renamed to \"   \": a name needs a character other than a blank."},
      {"KING", ""},
  };
  for (const auto& c : cases) {
    ClickListItem(table, 0);
    typeName(c.m_typed);
    if (c.m_reason.isEmpty()) {
      QCOMPARE(ListTexts(table), QStringList({c.m_typed, "GAME"}));
      QVERIFY(!w.HintLabel()->isVisible());
    } else {
      QCOMPARE(ListTexts(table), QStringList({"CHESS", "GAME"}));
      QVERIFY(w.HintLabel()->isVisible());
      QCOMPARE(w.HintLabel()->text(), c.m_reason);
    }
  }
  QCOMPARE(w.UndoStack()->count(), 1);
  QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(ListTexts(table), QStringList({"CHESS", "GAME"}));
  QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  QCOMPARE(ListTexts(table), QStringList({"KING", "GAME"}));
}

void FiadTableTest::ABoxOfTapesIsReadIntoAFolderWithoutReplacingAFile() {
  MainWindow& w = m_f->Window();
  QStringList recordings;
  for (int i = 0; i < 3; ++i) {
    const QString name = QStringLiteral("side %1.wav").arg(QChar('a' + i));
    QVERIFY(WriteBytes(Path(name), RecordingOf(ThreeRecords(7 + i))));
    recordings << Path(name);
  }
  QTemporaryDir folder;
  const QByteArray kept = "a file of the user's";
  QVERIFY(WriteBytes(folder.filePath("SIDEB-1.FIAD"), kept));
  m_f->m_dialogs.m_paths.push_back(folder.path().toStdString());

  QMimeData data;
  QList<QUrl> urls;
  for (const QString& path : recordings) urls << QUrl::fromLocalFile(path);
  data.setUrls(urls);
  QVERIFY(DropOn(w, data).m_dropped);

  // Read by Recover one after another, each file named after its recording.
  QCOMPARE(ListTexts(w.FiadListBox()), QStringList({"SIDEC-1", "SIDEB-1", "SIDEA-1"}));
  QCOMPARE(m_f->m_dialogs.CallsOf(DialogKind::Folder).size(), size_t{1});
  QVERIFY(m_f->m_dialogs.CallsOf(DialogKind::Clash).empty());
  QCOMPARE(FolderFiles(folder.path()),
           QStringList({"SIDEA-1.FIAD", "SIDEA-1.TXT", "SIDEB-1.FIAD", "SIDEB-1~2.FIAD",
                        "SIDEB-1~2.TXT", "SIDEC-1.FIAD", "SIDEC-1.TXT"}));
  QCOMPARE(ReadBytes(folder.filePath("SIDEB-1.FIAD")), kept);  // nothing replaced
  // The file written under the new name is side b's.
  const Session& session = m_f->GetSession();
  const std::vector<uint8_t> sideB =
      FiadFileBytes(session.m_fiads.m_slots[FindSlotByName(session.m_fiads, "SIDEB-1")].m_fiad);
  QCOMPARE(ReadBytes(folder.filePath("SIDEB-1~2.FIAD")),
           QByteArray(reinterpret_cast<const char*>(sideB.data()), qsizetype(sideB.size())));
  QVERIFY(w.UnsavedFiads().isEmpty());  // each was written
  QVERIFY(w.FiadListBox()->Model()->Text(0, Column::kFrom).startsWith("side c.wav at 0:0"));
  QVERIFY(w.HintLabel()->text().contains("Wrote 3 FIADs of 3 recordings"));
  QVERIFY(m_f->GetSession().m_run.m_nameStem.empty());  // later runs name TAPEn again
}

void FiadTableTest::ABoxOfTapesStoresPastTheThirtyTwoSlots() {
  MainWindow& w = m_f->Window();
  Session& session = m_f->GetSession();
  for (int i = 1; i < kFiadCapacity; ++i) {
    QVERIFY(
        StoreFiad(session, m_f->Host(), PlainFiadBytes("F" + QByteArray::number(i), 1, 0), "f"));
  }
  std::vector<std::string> recordings;
  for (int i = 0; i < 3; ++i) {
    const QString name = QStringLiteral("t%1.wav").arg(i);
    QVERIFY(WriteBytes(Path(name), RecordingOf(ThreeRecords(11 + i))));
    recordings.push_back(Path(name).toStdString());
  }
  m_f->m_dialogs.Forget();
  w.OpenPaths(recordings);  // the folder question is cancelled: the list only
  QCOMPARE(w.FiadListBox()->count(), kFiadCapacity + 2);
  QCOMPARE(QStringList(ListTexts(w.FiadListBox()).mid(0, 3)),
           QStringList({"T2-1", "T1-1", "T0-1"}));
  QVERIFY(m_f->m_dialogs.Messages().isEmpty());  // no full-list box
  // Start's own run keeps to the 32 slots again.
  QVERIFY(IsFull(session.m_fiads));
}

void FiadTableTest::SaveAllAsksOnceBeforeReplacingFiles() {
  MainWindow& w = m_f->Window();
  for (const char* name : {"GAME", "CHESS"}) {
    QVERIFY(StoreFiad(m_f->GetSession(), m_f->Host(), PlainFiadBytes(name, 1, 0), name));
  }
  QTemporaryDir folder;
  const QByteArray sideA = "side A's listing";
  QVERIFY(WriteBytes(folder.filePath("GAME.TXT"), sideA));
  QVERIFY(WriteBytes(folder.filePath("chess.fiad"), sideA));  // in another case
  const auto saveAll = [&](std::optional<ClashChoice> answer) {
    m_f->m_dialogs.Forget();
    m_f->m_dialogs.m_paths.push_back(folder.path().toStdString());
    if (answer) m_f->m_dialogs.m_clashes.push_back(*answer);
    w.SaveAllAction()->trigger();
  };

  saveAll(std::nullopt);  // Cancel
  const std::vector<DialogCall> asked = m_f->m_dialogs.CallsOf(DialogKind::Clash);
  QCOMPARE(asked.size(), size_t{1});
  QVERIFY(QString::fromStdString(asked[0].m_text).contains("GAME.TXT"));
  QVERIFY(QString::fromStdString(asked[0].m_text).contains("CHESS.FIAD"));
  QCOMPARE(FolderFiles(folder.path()), QStringList({"GAME.TXT", "chess.fiad"}));

  saveAll(ClashChoice::KeepBoth);
  QCOMPARE(m_f->m_dialogs.CallsOf(DialogKind::Clash).size(), size_t{1});
  QCOMPARE(ReadBytes(folder.filePath("GAME.TXT")), sideA);
  QVERIFY(FolderFiles(folder.path()).contains("GAME~2.FIAD"));
  QVERIFY(FolderFiles(folder.path()).contains("GAME~2.TXT"));
  QVERIFY(FolderFiles(folder.path()).contains("CHESS~2.FIAD"));

  saveAll(ClashChoice::ReplaceAll);
  QVERIFY(ReadBytes(folder.filePath("GAME.TXT")) != sideA);
  QVERIFY(FolderFiles(folder.path()).contains("GAME.FIAD"));
}

void FiadTableTest::StartTwiceAsksWhetherToReplaceWhatItStored() {
  MainWindow& w = m_f->Window();
  Open("game.wav", RecordingOf(ThreeRecords(3)));
  QTest::mouseClick(w.StartButton(), Qt::LeftButton);
  QCOMPARE(ListTexts(w.FiadListBox()), QStringList({"TAPE1"}));
  QVERIFY(m_f->m_dialogs.CallsOf(DialogKind::YesNo).empty());  // the first run asks nothing

  // Yes: the run's files take the place of those of the first.
  m_f->m_dialogs.m_yesNo.push_back(true);
  QTest::mouseClick(w.StartButton(), Qt::LeftButton);
  const std::vector<DialogCall> asked = m_f->m_dialogs.CallsOf(DialogKind::YesNo);
  QCOMPARE(asked.size(), size_t{1});
  QCOMPARE(asked[0].m_title, std::string("Tavlin - Start"));
  QVERIFY(QString::fromStdString(asked[0].m_text).contains("game.wav before and stored TAPE1"));
  QCOMPARE(ListTexts(w.FiadListBox()), QStringList({"TAPE1"}));

  // No: both are kept, as a second reading beside the first.
  m_f->m_dialogs.m_yesNo.push_back(false);
  QTest::mouseClick(w.StartButton(), Qt::LeftButton);
  QCOMPARE(ListTexts(w.FiadListBox()), QStringList({"TAPE2", "TAPE1"}));
  // The replaced file comes back with Undo.
  QCOMPARE(w.UndoStack()->count(), 1);
}

void FiadTableTest::OpenRecentOffersTheLastFilesNewestFirst() {
  MainWindow& w = m_f->Window();
  Open("game", PlainFiadBytes("GAME", 1, 0));
  Open("chess", PlainFiadBytes("CHESS", 1, 0));
  Open("game", PlainFiadBytes("GAME", 1, 0));  // once in the menu however often opened
  QStringList entries;
  for (QAction* action : w.RecentMenu()->actions()) {
    if (!action->isSeparator()) entries << Shown(action->text());
  }
  QCOMPARE(entries, QStringList({"1 game", "2 chess", "Clear List"}));
  // A file of the kernel's file systems is never noted.
  m_f->m_preferences.NoteRecentFile(QStringLiteral("/proc/self/status"));
  QCOMPARE(m_f->m_preferences.RecentFiles().size(), 2);
  for (int i = 0; i < 12; ++i) {
    const QString name = QStringLiteral("f%1").arg(i);
    QVERIFY(WriteBytes(Path(name), "x"));
    m_f->m_preferences.NoteRecentFile(Path(name));
  }
  QCOMPARE(m_f->m_preferences.RecentFiles().size(), Preferences::kRecentFiles);
  QCOMPARE(m_f->m_preferences.RecentFiles().first(), Path("f11"));

  // Picked from the menu, a file opens as Open opens it.
  QVERIFY(WriteBytes(Path("f11"), PlainFiadBytes("RECENT", 1, 0)));
  Open("drop", PlainFiadBytes("DROP", 1, 0));
  QAction* second = w.RecentMenu()->actions().at(1);
  QCOMPARE(Shown(second->text()), QStringLiteral("2 f11"));
  second->trigger();
  QCOMPARE(ListTexts(w.FiadListBox()).first(), QStringLiteral("RECENT"));
}

QTEST_MAIN(FiadTableTest)
#include "FiadTableTest.moc"
