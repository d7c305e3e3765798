// tavlin-cli encode and info: their output, files and exit status.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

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
    int m_method;
  };
  const Case cases[] = {
      {{}, "a.wav", "a.wav", kRecognitionSine},
      {{"--recognition-method", "3"}, "b", "b.wav", kRecognitionSquare},
      {{"--recognition-method=1"}, "c.WAV", "c.WAV", kRecognitionNatural},
      {{"--recognition-method", "6"}, "d.Wav", "d.Wav.wav", kRecognitionDcOffset},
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
    settings.m_recognitionMethod = static_cast<int8_t>(c.m_method);
    auto list = std::make_unique<FiadList>();
    const Bytes file = test::ReadAll(fiad);
    ASSERT_TRUE(ReadFiadFile(*list, file, LeadText(file), "GAME").m_accepted);
    ASSERT_TRUE(SaveWav(settings, list->m_slots[0], other.File("x.wav")));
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
      {{"encode", fiad, fiad, "-o", out}, 2, "tavlin-cli encode: only one FIAD file, please\n"},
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
  struct Case {
    std::string m_path;
    int m_status;
    std::string m_out;
    std::string m_err;
  };
  const Case cases[] = {
      {recording, 0,
       recording + ": WAV recording\n  sample rate: 44100 Hz\n  bits:        8\n  channels:    1\n"
                   "  length:      2.00 s\n",
       ""},
      {plain, 0,
       plain + ": FIAD, plain header\n  name:        GAME\n  records:     9\n  sectors:     3\n"
               "  EOF offset:  64\n",
       ""},
      {tifiles, 0,
       tifiles +
           ": FIAD, TIFILES header\n  name:        HELLO\n  records:     12\n  sectors:     3\n"
           "  EOF offset:  100\n",
       ""},
      {stereo, 0,
       stereo +
           ": recording of another format, converted when it is read\n"
           "  format:      WAV, 8-bit PCM, 44100 Hz, 2 channels, 44100 frames (1.0 s)\n"
           "  sample rate: 44100 Hz\n  channels:    2\n  length:      1.00 s\n"
           "  read as:     8-bit, 44100 Hz, mono: 44100 samples from the channel with the\n"
           "               most signal between 300 and 3000 Hz (--channel to choose)\n",
       ""},
      {junk, 2, "",
       "tavlin-cli info: '" + junk +
           "' is neither a recording nor a FIAD: not a recording (Format not recognised), and "
           "as a FIAD 50 bytes is too short for a FIAD (a 128-byte header and data)\n"},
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
