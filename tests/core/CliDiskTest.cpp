// tavlin-cli disk ... and decode/recover --disk: what each command prints and
// writes, its exit status, and that a refused change leaves the image as it
// was; decode onto a disk and extracted again gives the FIAD files decode
// writes.
#include <gtest/gtest.h>

#include <filesystem>

#include "Cli.h"
#include "CliRun.h"
#include "DiskTestFiles.h"
#include "FiadTestFiles.h"
#include "TapeRecording.h"
#include "disk/DiskCatalogue.h"
#include "disk/DiskCheck.h"
#include "disk/DiskEdit.h"
#include "disk/DiskLayout.h"
#include "fiad/FiadFile.h"

namespace tavlin::test {
namespace {

namespace fs = std::filesystem;

class CliDiskTest : public ::testing::Test {
 protected:
  // A FIAD file of `fiad` in the test's folder.
  std::string FiadFile(const std::string& file, const Fiad& fiad) {
    return m_dir.Write(file, FiadFileBytes(fiad));
  }
  // Every file of a folder, by name.
  static std::map<std::string, Bytes> Files(const std::string& folder) {
    std::map<std::string, Bytes> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
      files[entry.path().filename().string()] = ReadAll(entry.path().string());
    }
    return files;
  }
  // A recording of `count` tape files of 1 to 5 records each.
  std::string Tape(int count) {
    TapeBits tape;
    for (int f = 0; f < count; ++f) {
      std::vector<Record> records;
      for (int r = 0; r <= f % 5; ++r) records.push_back(PatternRecord(10 * f + r + 1));
      tape.File(records, -1, -1, 200);
    }
    Rendered rendered = Render(tape, WaveTableId::Square);
    AddSilence(rendered.m_samples, 4410);
    return m_dir.Write("tape.wav", WavFile(rendered.m_samples));
  }

  TempDir m_dir;
};

TEST_F(CliDiskTest, EachCommandSaysWhatItDid) {
  const std::string disk = m_dir.File("games.dsk");
  const std::string prog =
      FiadFile("prog.tfi", MakeDiskFiad("PROG", FileFlags::kProgram, 0, 0, 2, 0x40, 0, 1));
  const std::string text =
      FiadFile("text.tfi", MakeDiskFiad("TEXT", FileFlags::kVariable, 3, 80, 5, 9, 5, 2));
  const std::string locked = FiadFile(
      "locked.tfi",
      MakeDiskFiad("LOCKED", FileFlags::kInternal | FileFlags::kProtected, 2, 128, 3, 0, 6, 3));
  struct Case {
    std::vector<std::string> m_args;
    int m_status;
    std::string m_out;
    std::string m_err;
  };
  const Case cases[] = {
      {{"disk", "create", disk, "--geometry", "sssd", "--volume", "GAMES"}, 0, "", ""},
      {{"disk", "create", disk},
       2,
       "",
       "tavlin-cli disk create: '" + disk + "' exists; give --overwrite to replace it\n"},
      {{"disk", "add", disk, prog, text, locked},
       0,
       "",
       "tavlin-cli disk add: 3 files put on '" + disk + "'\n"},
      {{"disk", "list", disk},
       0,
       disk + ": sector dump, SSSD (1 side, 40 tracks, 9 sectors a track), 360 sectors\n"
              "volume GAMES: 3 files, 345 of 360 sectors free\n"
              "Name        Size  Type          P\n"
              "LOCKED         4  INT/FIX 128   P\n"
              "PROG           3  PROGRAM\n"
              "TEXT           6  DIS/VAR 80\n",
       ""},
      {{"disk", "add", disk, prog},
       2,
       "",
       "tavlin-cli disk add: '" + disk +
           "': the disk holds a file named PROG already; give --overwrite to replace it\n"},
      {{"disk", "add", disk, prog, "--overwrite"},
       0,
       "",
       "tavlin-cli disk add: 1 file put on '" + disk + "'\n"},
      {{"disk", "rename", disk, "TEXT", "README"}, 0, "", ""},
      {{"disk", "rename", disk, "PROG", "A.B"},
       2,
       "",
       "tavlin-cli disk rename: '" + disk +
           "': 'A.B' is no TI name: it may not hold a blank, a dot or a control character\n"},
      {{"disk", "delete", disk, "LOCKED", "NONE"},
       2,
       "",
       "tavlin-cli disk delete: '" + disk + "': the disk holds no file named NONE\n"},
      {{"disk", "delete", disk, "LOCKED"}, 0, "", ""},
      {{"disk", "check", disk}, 0, disk + ": the disk is sound\n", ""},
      {{"disk", "list", prog},
       2,
       "",
       "tavlin-cli disk list: '" + prog + "' is no disk image: 640 bytes fits no disk geometry\n"},
      {{"disk", "create", m_dir.File("x.dsk"), "--volume", "TWO WORDS"},
       2,
       "",
       "tavlin-cli disk create: the volume name 'TWO WORDS' is no TI name: it may not hold a "
       "blank, a dot or a control character\n"},
      {{"disk", "frob", disk}, 2, "", ""},
  };
  for (const Case& c : cases) {
    const ToolRun run = RunTool(c.m_args);
    const std::string line = ::testing::PrintToString(c.m_args);
    EXPECT_EQ(run.m_status, c.m_status) << line << run.m_err;
    EXPECT_EQ(run.m_out, c.m_out) << line;
    if (!c.m_err.empty()) {
      EXPECT_EQ(run.m_err, c.m_err) << line;
    }
  }
  const ToolRun listed = RunTool({"disk", "list", disk});
  EXPECT_NE(listed.m_out.find("PROG           3  PROGRAM\nREADME         6  DIS/VAR 80\n"),
            std::string::npos)
      << listed.m_out;
  EXPECT_EQ(fs::file_size(disk), 92160u);
  // info names the format, why, and each file with the records a tape of it holds.
  const ToolRun info = RunTool({"info", disk});
  EXPECT_EQ(info.m_status, 0);
  EXPECT_EQ(info.m_out,
            disk +
                ": disk image of 2 files\n"
                "  recognised:  signature: a volume block (\"DSK\") for SSSD (1 side, 40 "
                "tracks, 9 sectors a track), in a sector dump of 360 sectors\n"
                "  PROG         PROGRAM, 2 sectors, EOF offset 64, 5 records on a tape\n"
                "  README       DIS/VAR 80, 5 sectors, EOF offset 9, 17 records on a tape\n");
}

// A BASIC program text goes on a disk as the PROGRAM file it tokenises into;
// one with a mistake is refused with it, and the disk is left as it was.
TEST_F(CliDiskTest, AddPutsAProgramTextOnAsItsProgram) {
  const std::string disk = m_dir.File("texts.dsk");
  ASSERT_EQ(RunTool({"disk", "create", disk, "--geometry", "sssd"}).m_status, 0);
  const std::string text = "10 CALL CLEAR\n20 PRINT \"GO!\"\n30 GOTO 20\n";
  const std::string race = m_dir.Write("race.bas", Bytes(text.begin(), text.end()));
  const std::string typo =
      m_dir.Write("typo.txt", Bytes{'1', '0', ' ', 'P', 'R', 'I', 'N', 'T', ' ', '"', 'A', '\n'});
  const Bytes before = ReadAll(disk);
  const ToolRun refused = RunTool({"disk", "add", disk, race, typo});
  EXPECT_EQ(refused.m_status, 2);
  EXPECT_EQ(refused.m_err, "tavlin-cli disk add: '" + typo +
                               "' cannot be opened as a BASIC program text:\n"
                               "tavlin-cli disk add: " +
                               typo + ":1:10: line 10: the string has no closing quote\n");
  EXPECT_EQ(ReadAll(disk), before);

  const ToolRun added = RunTool({"disk", "add", disk, race});
  EXPECT_EQ(added.m_status, 0) << added.m_err;
  const ToolRun listed = RunTool({"list", disk});
  EXPECT_EQ(listed.m_status, 0) << listed.m_err;
  EXPECT_EQ(listed.m_out, "10 CALL CLEAR\r\n20 PRINT \"GO!\"\r\n30 GOTO 20\r\n");
  EXPECT_NE(RunTool({"disk", "list", disk}).m_out.find("RACE           2  PROGRAM\n"),
            std::string::npos);
}

// Taken off and written as FIAD files, the files are the FIAD files they were
// put on as, in the header kind asked for; names a file system cannot hold
// are made safe, and no file is written over unasked.
TEST_F(CliDiskTest, ExtractWritesEachFileAsItWentOn) {
  const std::string disk = m_dir.File("x.dsk");
  ASSERT_EQ(RunTool({"disk", "create", disk}).m_status, 0);
  Fiad plain = MakeDiskFiad("PLAIN", FileFlags::kProgram, 0, 0, 4, 10, 0, 5);
  plain.m_kind = FiadHeaderKind::Plain;
  const Fiad tifiles =
      MakeDiskFiad("A/B", FileFlags::kVariable | FileFlags::kInternal, 1, 254, 7, 200, 7, 6);
  const std::string plainFile = FiadFile("plain", plain);
  const std::string tifilesFile = FiadFile("ab.tfi", tifiles);
  ASSERT_EQ(RunTool({"disk", "add", disk, plainFile, tifilesFile}).m_status, 0);

  const std::string out = m_dir.File("out");
  const ToolRun run = RunTool({"disk", "extract", disk, "-o", out});
  EXPECT_EQ(run.m_status, 0) << run.m_err;
  EXPECT_EQ(run.m_err,
            "tavlin-cli disk extract: 2 FIAD files (TIFILES header) written to '" + out + "'\n");
  std::map<std::string, Bytes> files = Files(out);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files["A_B.FIAD"], ReadAll(tifilesFile));

  const std::string plainOut = m_dir.File("plain-out");
  ASSERT_EQ(RunTool({"disk", "extract", disk, "PLAIN", "-o", plainOut, "--plain"}).m_status, 0);
  files = Files(plainOut);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files["PLAIN.FIAD"], ReadAll(plainFile));

  // Again into the same folder: refused before anything is written.
  const ToolRun again = RunTool({"disk", "extract", disk, "-o", out});
  EXPECT_EQ(again.m_status, 2);
  EXPECT_NE(again.m_err.find("exists; give --overwrite to replace it"), std::string::npos);
}

// A damaged disk is read as far as it goes, checked in words, and never
// changed; a track dump is read, never written.
TEST_F(CliDiskTest, DamagedDisksAndTrackDumps) {
  DiskImage image = BlankDisk(*FindGeometry("DSSD"), "HURT");
  ASSERT_TRUE(AddDiskFile(image, MakeDiskFiad("GOOD", FileFlags::kProgram, 0, 0, 3, 0, 0), false));
  ASSERT_TRUE(AddDiskFile(image, MakeDiskFiad("BAD", FileFlags::kProgram, 0, 0, 3, 0, 0), false));
  const Bytes trackDump = MakeTrackDump(image, kFmTrack, 2, 40);
  // BAD's chain (its descriptor is sector 3) now starts outside the disk.
  image.Sector(3)[DescriptorRecord::kChain + 1] = 0x2F;
  const std::string hurt = m_dir.Write("hurt.dsk", SectorDumpBytes(image));
  const Bytes before = ReadAll(hurt);

  const ToolRun check = RunTool({"disk", "check", hurt});
  EXPECT_EQ(check.m_status, 1);
  EXPECT_EQ(check.m_out, hurt +
                             ": fault: BAD: its data chain points at sector 3877, outside the "
                             "disk (of 720 sectors)\n" +
                             hurt +
                             ": note: the bitmap marks sectors 37 to 39 used, but no file "
                             "uses them\n");
  const ToolRun list = RunTool({"disk", "list", hurt});
  EXPECT_EQ(list.m_status, 0);
  EXPECT_NE(list.m_out.find("BAD            4  PROGRAM         cannot be read: its data chain "
                            "points at sector 3877, outside the disk (of 720 sectors)\n"),
            std::string::npos)
      << list.m_out;
  const std::string out = m_dir.File("out");
  const ToolRun extract = RunTool({"disk", "extract", hurt, "-o", out});
  EXPECT_EQ(extract.m_status, 1);
  EXPECT_EQ(Files(out).size(), 1u);  // GOOD
  const std::string fiad =
      FiadFile("new.tfi", MakeDiskFiad("NEW", FileFlags::kProgram, 0, 0, 1, 0, 0));
  const ToolRun add = RunTool({"disk", "add", hurt, fiad});
  EXPECT_EQ(add.m_status, 2);
  EXPECT_EQ(add.m_err, "tavlin-cli disk add: '" + hurt +
                           "': the disk has faults, and Tavlin changes only a sound disk: BAD: its "
                           "data chain points at sector 3877, outside the disk (of 720 sectors)\n");
  EXPECT_EQ(ReadAll(hurt), before);

  const std::string dump = m_dir.Write("tracks.dtk", trackDump);
  const ToolRun listed = RunTool({"disk", "list", dump});
  EXPECT_EQ(listed.m_status, 0);
  EXPECT_EQ(listed.m_out.rfind(dump + ": PC99 track dump, DSSD (2 sides", 0), 0u) << listed.m_out;
  const ToolRun refused = RunTool({"disk", "add", dump, fiad});
  EXPECT_EQ(refused.m_status, 2);
  EXPECT_EQ(refused.m_err, "tavlin-cli disk add: '" + dump +
                               "': it is a track dump, which Tavlin reads but does not write; put "
                               "the files on a sector dump instead\n");
  EXPECT_EQ(ReadAll(dump), trackDump);
}

// decode --disk puts the files a decode finds onto a disk image; taken off
// again with plain headers they are the FIAD files decode writes.
TEST_F(CliDiskTest, DecodeOntoADiskGivesTheFiadsOfDecode) {
  const std::string wav = Tape(7);
  const std::string plainDir = m_dir.File("fiads");
  const std::vector<std::string> tuning = {"--recognition-method", "3", "--skip-time", "0"};
  std::vector<std::string> decode = {"decode", wav, "-o", plainDir};
  decode.insert(decode.end(), tuning.begin(), tuning.end());
  ASSERT_EQ(RunTool(decode).m_status, 0);
  const std::map<std::string, Bytes> fiads = Files(plainDir);
  ASSERT_EQ(fiads.size(), 7u);

  const std::string disk = m_dir.File("tape.dsk");
  std::vector<std::string> toDisk = {"decode", wav, "--disk", disk};
  toDisk.insert(toDisk.end(), tuning.begin(), tuning.end());
  const ToolRun onDisk = RunTool(toDisk);
  EXPECT_EQ(onDisk.m_status, 0) << onDisk.m_err;
  EXPECT_EQ(onDisk.m_err, "tavlin-cli decode: 7 files put on '" + disk + "', a new DSDD disk\n");
  EXPECT_FALSE(fs::exists(m_dir.File("TAPE1.FIAD")));  // no -o: the disk only

  const std::string out = m_dir.File("extracted");
  ASSERT_EQ(RunTool({"disk", "extract", disk, "-o", out, "--plain"}).m_status, 0);
  EXPECT_EQ(Files(out), fiads);
  EXPECT_EQ(RunTool({"disk", "check", disk}).m_out, disk + ": the disk is sound\n");

  // A second decode onto the same disk: its names are taken.
  const Bytes before = ReadAll(disk);
  const ToolRun again = RunTool(toDisk);
  EXPECT_EQ(again.m_status, 2);
  EXPECT_NE(again.m_err.find("'" + disk +
                             "': the disk holds a file named TAPE1 already; give "
                             "--overwrite to replace it\n"),
            std::string::npos)
      << again.m_err;
  EXPECT_EQ(ReadAll(disk), before);
  toDisk.push_back("--overwrite");
  EXPECT_EQ(RunTool(toDisk).m_status, 0);
  EXPECT_EQ(ReadAll(disk), before);  // the same files, in the same places

  // The recording itself is no disk to write on.
  std::vector<std::string> onItself = {"decode", wav, "--disk", wav};
  EXPECT_EQ(RunTool(onItself).m_status, 2);
}

TEST_F(CliDiskTest, RecoverOntoADisk) {
  const std::string wav = Tape(3);
  const std::string disk = m_dir.File("recovered.dsk");
  const ToolRun run = RunTool({"recover", wav, "--disk", disk, "-o", m_dir.File("out")});
  EXPECT_EQ(run.m_status, 0) << run.m_err;
  const DiskRead read = ReadDiskImageFile(disk);
  ASSERT_TRUE(read.m_image);
  const DiskCatalogue catalogue = ReadCatalogue(*read.m_image);
  ASSERT_EQ(catalogue.m_files.size(), 3u);
  const std::map<std::string, Bytes> fiads = Files(m_dir.File("out"));
  for (const DiskEntry& entry : catalogue.m_files) {
    FiadRead taken = TakeDiskFile(*read.m_image, entry, FiadHeaderKind::Plain);
    ASSERT_TRUE(taken.m_fiad);
    EXPECT_EQ(FiadFileBytes(*taken.m_fiad), fiads.at(entry.m_name + ".FIAD")) << entry.m_name;
  }
  const ToolRun two = RunTool({"recover", wav, wav, "--disk", disk});
  EXPECT_EQ(two.m_status, 2);
  EXPECT_EQ(two.m_err, "tavlin-cli recover: --disk takes the files of one recording; give one\n");
}

TEST_F(CliDiskTest, HelpNamesTheDiskCommands) {
  const ToolRun group = RunTool({"disk", "--help"});
  EXPECT_EQ(group.m_status, 0);
  EXPECT_EQ(group.m_out.substr(0, 42), "usage: tavlin-cli disk COMMAND [ARGS...]\n\n");
  for (const char* name : {"list", "extract", "add", "delete", "rename", "create", "check"}) {
    EXPECT_NE(group.m_out.find(std::string("\n  ") + name + " "), std::string::npos) << name;
    const ToolRun help = RunTool({"disk", name, "--help"});
    EXPECT_EQ(help.m_status, 0) << name;
    EXPECT_EQ(help.m_out.rfind(std::string("usage: tavlin-cli disk ") + name + " ", 0), 0u) << name;
  }
  const ToolRun none = RunTool({"disk"});
  EXPECT_EQ(none.m_status, 2);
  EXPECT_EQ(none.m_err.substr(0, 40), "tavlin-cli: which disk command?\n\nusage: ");
  const ToolRun unknown = RunTool({"disk", "frob"});
  EXPECT_EQ(unknown.m_err.substr(0, 40), "tavlin-cli: unknown command 'disk frob'\n");
  EXPECT_NE(RunTool({"--help"}).m_out.find("\n  disk     "), std::string::npos);
  EXPECT_NE(RunTool({"decode", "--help"}).m_out.find("--disk IMAGE"), std::string::npos);
}

}  // namespace
}  // namespace tavlin::test
