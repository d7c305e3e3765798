// tavlin-cli encode and info: their output, files and exit status.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>

#include "Cli.h"
#include "CliRun.h"
#include "FiadTestFiles.h"
#include "fiad/FiadFile.h"
#include "synth/SaveWav.h"

namespace tavlin {
namespace {

using test::Bytes;

using test::RunTool;
using test::ToolRun;

std::string Corpus(const std::string& path) {
  return std::string(TAVLIN_CORPUS_DIR) + "/" + path;
}

class CliTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const Bytes& bytes) {
    return m_dir.Write(name, bytes);
  }
  test::TempDir m_dir;
};

// The real executable on a FIAD made from a tape: 8 records.
TEST_F(CliTest, EncodeCorpusFiadGivesTheTapeLength) {
  const std::string fiad = Corpus("fiad/sonic2000gr/A03");
  if (!std::filesystem::exists(fiad)) GTEST_SKIP() << "no corpus";
  const std::string out = m_dir.File("marquee");
  const std::string command =
      std::string("'") + TAVLIN_CLI_PATH + "' encode '" + fiad + "' -o '" + out + "' > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(std::filesystem::file_size(out + ".wav"), 44u + 197376u + 37888u * 8u);
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(CliTest, EncodeWritesWhatSaveWavWrites) {
  const std::string fiad = Write("GAME", test::MakePlainFiad("GAME", 896, 3, 100));
  struct Case {
    std::vector<std::string> m_options;
    std::string m_out;  // as given
    std::string m_written;
    RecognitionMethod m_method;
  };
  const Case cases[] = {
      {{}, "a.wav", "a.wav", RecognitionMethod::Sine},
      {{"--recognition-method", "3"}, "b", "b.wav", RecognitionMethod::Square},
      {{"--recognition-method=1"}, "c.WAV", "c.WAV", RecognitionMethod::Natural},
      {{"--recognition-method", "6"}, "d.Wav", "d.Wav.wav", RecognitionMethod::DcOffset},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"encode", fiad, "-o", m_dir.File(c.m_out)};
    args.insert(args.end(), c.m_options.begin(), c.m_options.end());
    const ToolRun run = RunTool(args);
    const std::string written = m_dir.File(c.m_written);
    ASSERT_EQ(run.m_status, 0) << run.m_err;
    EXPECT_EQ(run.m_out, written + ": 10 records, 576300 bytes\n");
    EXPECT_EQ(run.m_err, "");
    // The same bytes as a save from the window with that method.
    test::TempDir other;
    TuningSettings settings;
    settings.m_recognitionMethod = static_cast<RecognitionMethod>(c.m_method);
    const FiadRead read = ReadFiad(test::ReadAll(fiad), "GAME");
    ASSERT_TRUE(read.m_fiad);
    ASSERT_TRUE(SaveWav(settings, *read.m_fiad, other.File("x.wav")));
    EXPECT_EQ(test::ReadAll(written), test::ReadAll(other.File("x.wav"))) << c.m_written;
  }
}

TEST_F(CliTest, EncodeRefusals) {
  const std::string fiad = Write("GAME", test::MakePlainFiad("GAME", 896, 3, 64));
  const std::string wav =
      Write("rec.wav", Bytes{'R',  'I',  'F', 'F', 0,    0,    0, 0, 'W', 'A', 'V', 'E',
                             'f',  'm',  't', ' ', 16,   0,    0, 0, 1,   0,   1,   0,
                             0x44, 0xAC, 0,   0,   0x44, 0xAC, 0, 0, 1,   0,   8,   0});
  const std::string junk = Write("junk", Bytes(50, 'x'));
  const std::string out = m_dir.File("out.wav");
  const std::string noFolder = m_dir.File("none/out.wav");
  struct Case {
    std::vector<std::string> m_args;
    int m_status;
    std::string m_errStart;
  };
  const Case cases[] = {
      {{"encode"}, 2, "tavlin-cli encode: which FIAD file?\n\nusage:"},
      {{"encode", fiad}, 2, "tavlin-cli encode: where to? (-o OUT.wav)\n"},
      {{"encode", fiad, "-o"}, 2, "tavlin-cli encode: -o needs a file name\n"},
      {{"encode", fiad, "-o", out, "--recognition-method", "7"},
       2,
       "tavlin-cli encode: --recognition-method takes 1 to 6, not '7'\n"},
      {{"encode", fiad, "-o", out, "--recognition-method=2x"},
       2,
       "tavlin-cli encode: --recognition-method takes 1 to 6, not '2x'\n"},
      {{"encode", fiad, "-o", out, "--recognition-method"},
       2,
       "tavlin-cli encode: --recognition-method needs a number from 1 to 6\n"},
      {{"encode", fiad, "-x"}, 2, "tavlin-cli encode: unknown option '-x'\n"},
      {{"encode", fiad, fiad, "-o", out, "--gap", "61"},
       2,
       "tavlin-cli encode: --gap takes 0 to 60 seconds, not '61'\n"},
      {{"encode", fiad, "-o", out, "--rate", "22050"},
       2,
       "tavlin-cli encode: --rate takes 44100, 48000 or 96000, not '22050'\n"},
      {{"encode", fiad, "-o", out, "--bits", "12"},
       2,
       "tavlin-cli encode: --bits takes 8, 16 or 24, not '12'\n"},
      {{"encode", fiad, "-o", out, "--format", "ogg"},
       2,
       "tavlin-cli encode: --format takes wav or flac, not 'ogg'\n"},
      {{"encode", fiad, "-o", out, "--format", "flac"},
       2,
       "tavlin-cli encode: '" + out + "' names a wav file, but --format asks for flac\n"},
      {{"encode", fiad, "-o", out, "--level", "3"},
       2,
       "tavlin-cli encode: --level takes the peak in dBFS, from -40 to 0, not '3'\n"},
      {{"encode", fiad, "-o", out, "--polarity", "up"},
       2,
       "tavlin-cli encode: --polarity takes normal or inverted, not 'up'\n"},
      {{"encode", fiad, "-o", m_dir.File("t.tzx"), "--rate", "48000"},
       2,
       "tavlin-cli encode: a TZX file keeps its own clock: no --rate\n"},
      {{"encode", wav, "-o", out},
       2,
       "tavlin-cli encode: '" + wav + "' is a recording already, not a FIAD file\n"},
      {{"encode", junk, "-o", out},
       2,
       "tavlin-cli encode: '" + junk +
           "' is not a FIAD file: 50 bytes is too short for a FIAD (a 128-byte header and data)\n"},
      {{"encode", m_dir.File("nothing"), "-o", out},
       2,
       "tavlin-cli encode: cannot read '" + m_dir.File("nothing") +
           "': No such file or directory\n"},
      {{"encode", fiad, "-o", noFolder},
       1,
       "tavlin-cli encode: Cannot write \"" + noFolder + "\": No such file or directory.\n"},
  };
  for (const Case& c : cases) {
    const ToolRun run = RunTool(c.m_args);
    EXPECT_EQ(run.m_status, c.m_status) << c.m_errStart;
    EXPECT_EQ(run.m_err.substr(0, c.m_errStart.size()), c.m_errStart);
    EXPECT_EQ(run.m_out, "");
  }
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(CliTest, Info) {
  Bytes wav = {
      'R', 'I', 'F', 'F', 0, 0, 0,   0,   'W', 'A',  'V',  'E',  'f',  'm',  't',
      ' ', 16,  0,   0,   0, 1, 0,   1,   0,   0x44, 0xAC, 0,    0,    0x44, 0xAC,
      0,   0,   1,   0,   8, 0, 'd', 'a', 't', 'a',  0x88, 0x58, 0x01, 0};  // 88200 samples: 2 s
  wav.resize(wav.size() + 88200, 0x80);
  const std::string recording = Write("rec.wav", wav);
  Bytes stereoWav = wav;
  stereoWav[22] = 2;
  stereoWav[32] = 2;
  const std::string stereo = Write("stereo.wav", stereoWav);
  const std::string plain = Write("GAME", test::MakePlainFiad("GAME", 896, 3, 64));
  const std::string tifiles = Write("hello.tfi", test::MakeTifiles(896, 3, 100));
  const std::string junk = Write("junk.wav", Bytes(50, 'x'));
  // Program text is taken by what it holds, whatever its name.
  const std::string text = "10 CALL CLEAR\r\n20 PRINT \"HI\"\r\n30 GOTO 20\r\n";
  const std::string program = Write("race.dat", Bytes(text.begin(), text.end()));
  const std::string broken = "10 PRINT \"HI\n20 GOTO 0\n";
  const std::string unclosed = Write("hi.bas", Bytes(broken.begin(), broken.end()));
  const std::string again = "10 PRINT 1\n10 PRINT 2\n";
  const std::string twice = Write("twice.txt", Bytes(again.begin(), again.end()));
  struct Case {
    std::string m_path;
    int m_status;
    std::string m_out;
    std::string m_err;
  };
  const Case cases[] = {
      {program, 0,
       program + ": BASIC program text, tokenised into a FIAD\n"
                 "  recognised:  structure: text whose lines tokenise: 3 lines of TI BASIC\n"
                 "  name:        RACE\n  type:        PROGRAM\n  records:     1\n"
                 "  sectors:     1\n  EOF offset:  43\n",
       ""},
      {twice, 0,
       twice + ": BASIC program text, tokenised into a FIAD\n"
               "  recognised:  structure: text whose lines tokenise: 1 line of TI BASIC\n"
               "  name:        TWICE\n  type:        PROGRAM\n  records:     1\n"
               "  sectors:     1\n  EOF offset:  18\n",
       "tavlin-cli info: warning: " + twice +
           ":2: line 10: the line was given before, in text line 1; this one is kept\n"},
      {unclosed, 2, "",
       "tavlin-cli info: '" + unclosed + "' cannot be opened as a BASIC program text: " + unclosed +
           ":1:10: line 10: the string has no closing quote\n  " + unclosed +
           ":2:9: line 20: the line number 0 is outside 1 to 32767\n"},
      {recording, 0,
       recording +
           ": WAV recording\n"
           "  recognised:  signature: its RIFF chunks say 8-bit, 44100 Hz, mono PCM\n"
           "  sample rate: 44100 Hz\n  bits:        8\n  channels:    1\n  length:      2.00 s\n",
       ""},
      {plain, 0,
       plain + ": FIAD, plain header\n"
               "  recognised:  structure: a TI file name, and a plain header of 3 sectors that the "
               "length fills\n"
               "  name:        GAME\n  type:        PROGRAM\n  records:     9\n  sectors:     3\n"
               "  EOF offset:  64\n",
       ""},
      {tifiles, 0,
       tifiles +
           ": FIAD, TIFILES header\n"
           "  recognised:  signature: the TIFILES marker, and a header of 3 sectors that the "
           "length fills\n"
           // The records the header's sectors hold up to the EOF offset, as encode writes.
           "  name:        HELLO\n  type:        PROGRAM\n  records:     10\n  sectors:     3\n"
           "  EOF offset:  100\n",
       ""},
      {stereo, 0,
       stereo + ": recording of another format, converted when it is read\n"
                "  recognised:  signature: the audio layer reads it as WAV, 8-bit PCM\n"
                "  format:      WAV, 8-bit PCM, 44100 Hz, 2 channels, 44100 frames (1.0 s)\n"
                "  sample rate: 44100 Hz\n  channels:    2\n  length:      1.00 s\n"
                "  read as:     8-bit, 44100 Hz, mono: 44100 samples from the channel with the\n"
                "               most signal between 300 and 3000 Hz (--channel to choose)\n",
       ""},
      {junk, 2, "",
       "tavlin-cli info: '" + junk +
           "' is neither a recording nor a FIAD nor a disk image nor a BASIC program text: not "
           "a recording (Format not recognised), as a FIAD 50 bytes is too short for a FIAD (a "
           "128-byte header and data), as a disk image 50 bytes fits no disk geometry, and as a "
           "BASIC program text its first line does not begin with a line number\n"},
      {m_dir.Path().string(), 2, "",
       "tavlin-cli info: cannot read '" + m_dir.Path().string() + "': it is a folder\n"},
  };
  for (const Case& c : cases) {
    const ToolRun run = RunTool({"info", c.m_path});
    EXPECT_EQ(run.m_status, c.m_status) << c.m_path;
    EXPECT_EQ(run.m_out, c.m_out);
    EXPECT_EQ(run.m_err, c.m_err);
  }
  const ToolRun noFile = RunTool({"info"});
  EXPECT_EQ(noFile.m_status, 2);
  EXPECT_EQ(noFile.m_err.substr(0, 36), "tavlin-cli info: which file?\n\nusage:");
}

// One record count for a FIAD: `info` shows it, `encode` writes it and Save
// As WAV records it, for every FIAD of the corpus. The counts are the records
// the header's sectors fill up to the EOF offset.
TEST_F(CliTest, OneRecordCountForEveryCorpusFiad) {
  const std::filesystem::path corpus = Corpus("fiad");
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus in " << corpus;
  struct Case {
    const char* m_file;
    int m_records;
  };
  const Case cases[] = {
      {"cheungchang7/ATLANTIS_MUSIC.tfi", 89},
      {"cheungchang7/ATLANTIS_SFX.tfi", 26},
      {"cheungchang7/ATLANTIS_TITLE.tfi", 152},
      {"cheungchang7/DRAGONFIRE_DRAGON-X.tfi", 125},
      {"cheungchang7/DSKTEST.tfi", 32},
      {"cheungchang7/SATANSKEEP_INTPLUS.tfi", 149},
      {"cheungchang7/SATANSKEEP_SKINTRO.tfi", 119},
      {"cheungchang7/SATANSKEEP_START.tfi", 1},
      {"cheungchang7/WARLORDS_TIMUS.tfi", 73},
      {"cheungchang7/WARLORDS_WLTITLE.tfi", 120},
      {"jjbutler74/Tape12B1", 204},
      {"jjbutler74/Tape3B1", 91},
      {"jjbutler74/Tape3B2", 199},
      {"jjbutler74/Tape4B1", 190},
      {"kenfitz/xb-tifiles.prg", 1},
      {"retroload/rl.fiad", 4},
      {"retroload/rl.tifile", 3},
      {"seanwo/BATTLESHIP-E.tfi", 128},
      {"seanwo/BATTLESHIP.tfi", 162},
      {"seanwo/BLACKJACK.tfi", 138},
      {"sonic2000gr/A01", 28},
      {"sonic2000gr/A02", 47},
      {"sonic2000gr/A03", 8},
      {"sonic2000gr/A04", 86},
      {"sonic2000gr/A05", 69},
      {"sonic2000gr/A06", 35},
      {"sonic2000gr/A07", 62},
      {"sonic2000gr/A08", 93},
      {"sonic2000gr/A09", 66},
      {"sonic2000gr/A10", 47},
      {"sonic2000gr/A11", 57},
      {"sonic2000gr/A12", 56},
      {"sonic2000gr/A13", 10},
      {"sonic2000gr/A14", 92},
      {"sonic2000gr/A15", 63},
      {"sonic2000gr/A16", 19},
      {"sonic2000gr/A17", 35},
      {"sonic2000gr/A18", 17},
      {"sonic2000gr/A19", 17},
      {"sonic2000gr/A20", 55},
      {"sonic2000gr/A21", 65},
      {"sonic2000gr/A22", 24},
      {"sonic2000gr/A23", 33},
      {"sonic2000gr/A24", 33},
      {"sonic2000gr/A25", 55},
      {"sonic2000gr/A26", 213},
      {"sonic2000gr/A27", 47},
      {"sonic2000gr/A28", 60},
      {"sonic2000gr/A29", 61},
      {"sonic2000gr/A30", 45},
      {"sonic2000gr/A31", 64},
      {"sonic2000gr/A32", 64},
      {"sonic2000gr/A33", 17},
      {"sonic2000gr/A34", 19},
      {"sonic2000gr/A35", 101},
      {"sonic2000gr/A36", 46},
      {"sonic2000gr/A37", 81},
      {"sonic2000gr/A38", 80},
      {"sonic2000gr/A39", 70},
      {"sonic2000gr/A40", 76},
      {"sonic2000gr/A41", 203},
      {"xdt99_disks/COMMENTS.tfi", 10},
      {"xdt99_disks/GIBBRISH.tfi", 8},
      {"xdt99_disks/KEYWORDS.tfi", 18},
      {"xdt99_disks/LOWRCASE.tfi", 5},
      {"xdt99_disks/NUMBERS.tfi", 12},
      {"xdt99_disks/RAND00.tfi", 139},
      {"xdt99_disks/RAND01.tfi", 142},
      {"xdt99_disks/RAND02.tfi", 142},
      {"xdt99_disks/RAND03.tfi", 149},
      {"xdt99_disks/RAND04.tfi", 152},
      {"xdt99_disks/RAND05.tfi", 143},
      {"xdt99_disks/RAND06.tfi", 154},
      {"xdt99_disks/RAND07.tfi", 148},
      {"xdt99_disks/RELXPARS.tfi", 5},
      {"xdt99_disks/STATMNTS.tfi", 35},
  };
  std::set<std::string> listed;
  for (const Case& c : cases) {
    const std::string path = (corpus / c.m_file).string();
    listed.insert(c.m_file);
    const ToolRun info = RunTool({"info", path});
    ASSERT_EQ(info.m_status, 0) << c.m_file << ": " << info.m_err;
    const std::string line = "\n  records:     " + std::to_string(c.m_records) + "\n";
    EXPECT_NE(info.m_out.find(line), std::string::npos) << c.m_file << ":\n" << info.m_out;

    const ToolRun encode = RunTool({"encode", path, "-o", "/dev/null"});
    ASSERT_EQ(encode.m_status, 0) << c.m_file << ": " << encode.m_err;
    EXPECT_EQ(encode.m_out, "/dev/null: " + std::to_string(c.m_records) + " records, " +
                                std::to_string(WavFileLength(c.m_records)) + " bytes\n")
        << c.m_file;

    // Save As "Wav (Sound)": the recording's own count byte and its length.
    const FiadRead read = ReadFiad(test::ReadAll(path), c.m_file);
    ASSERT_TRUE(read.m_fiad) << c.m_file;
    EXPECT_EQ(TapeRecords(*read.m_fiad), c.m_records) << c.m_file;
    test::TempDir dir;
    const std::string wav = dir.File("x.wav");
    ASSERT_TRUE(SaveWav(TuningSettings{}, *read.m_fiad, wav)) << c.m_file;
    EXPECT_EQ(static_cast<int64_t>(std::filesystem::file_size(wav)), WavFileLength(c.m_records))
        << c.m_file;
  }
  // Every FIAD of the corpus is in the table.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = std::filesystem::relative(entry.path(), corpus).string();
    if (ReadFiad(test::ReadAll(entry.path().string()), name).m_fiad) {
      EXPECT_EQ(listed.count(name), 1u) << name << " is missing from the table";
    }
  }
  // The file whose count the file's length and its EOF offset disagreed on.
  EXPECT_EQ(std::string(cases[0].m_file), "cheungchang7/ATLANTIS_MUSIC.tfi");
  EXPECT_EQ(cases[0].m_records, 89);
}

TEST_F(CliTest, HelpForEachCommand) {
  for (const char* name : {"encode", "info"}) {
    const ToolRun run = RunTool({name, "--help"});
    EXPECT_EQ(run.m_status, 0) << name;
    EXPECT_EQ(run.m_out.substr(0, 18 + std::string(name).size()),
              std::string("usage: tavlin-cli ") + name);
    const ToolRun tool = RunTool({"--help"});
    EXPECT_NE(tool.m_out.find(std::string("  ") + name + " "), std::string::npos) << name;
  }
}

}  // namespace
}  // namespace tavlin
