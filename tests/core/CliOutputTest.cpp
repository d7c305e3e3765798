// What tavlin-cli writes, and what it never does: write over its own input,
// replace a file it was not told to replace, turn a device or FIFO into a file,
// or report success when standard output lost what it printed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "Cli.h"
#include "CliRun.h"
#include "FiadTestFiles.h"
#include "TapeRecording.h"

namespace tavlin::test {
namespace {

namespace fs = std::filesystem;

class CliOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_wav = m_dir.Write("tape.wav", PatternTapeWav(2));
    m_fiad = m_dir.Write("GAME", MakePlainFiad("GAME", 128 + 256, 1, 64));
    m_out = m_dir.File("out");
    ASSERT_TRUE(fs::create_directories(m_out));
  }

  TempDir m_dir;
  std::string m_wav;
  std::string m_fiad;
  std::string m_out;
};

// An existing output is replaced only with --overwrite, and an input never.
TEST_F(CliOutputTest, OutputsThatAreThereOrAreInputsAreRefused) {
  const Bytes old = {'o', 'l', 'd'};
  const std::string tape1 = m_dir.Write("out/TAPE1.FIAD", old);
  const std::string text = m_dir.Write("list.txt", old);
  const std::string wavOut = m_dir.Write("game.wav", old);
  struct Case {
    std::vector<std::string> m_args;
    std::string m_err;  // the first line
  };
  const Case cases[] = {
      // Side B decoded into the folder of side A: TAPE1.FIAD stays side A's.
      {{"decode", m_wav, "-o", m_out, "--recognition-method", "3"},
       "tavlin-cli decode: '" + tape1 + "' exists; give --overwrite to replace it"},
      {{"decode", m_wav, "-o", m_out, "--log", m_wav, "--overwrite"},
       "tavlin-cli decode: '" + m_wav + "' is an input; choose another output"},
      {{"decode", m_wav, "-o", m_out, "--log", text},
       "tavlin-cli decode: '" + text + "' exists; give --overwrite to replace it"},
      {{"encode", m_fiad, "-o", wavOut},
       "tavlin-cli encode: '" + wavOut + "' exists; give --overwrite to replace it"},
      {{"encode", m_fiad, "-o", m_fiad + ".wav", "--overwrite"}, ""},  // a new name: fine
      {{"list", m_fiad, "-o", text},
       "tavlin-cli list: '" + text + "' exists; give --overwrite to replace it"},
      {{"dump", m_fiad, "-o", m_fiad, "--overwrite"},
       "tavlin-cli dump: '" + m_fiad + "' is an input; choose another output"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_err);
    const ToolRun run = RunTool(c.m_args);
    if (c.m_err.empty()) {
      EXPECT_EQ(run.m_status, cli::kExitOk) << run.m_err;
      continue;
    }
    EXPECT_EQ(run.m_status, cli::kExitUsage);
    EXPECT_EQ(run.m_err.substr(0, run.m_err.find('\n')), c.m_err);
  }
  EXPECT_EQ(ReadAll(tape1), old);
  EXPECT_EQ(ReadAll(text), old);
  EXPECT_EQ(ReadAll(wavOut), old);
  EXPECT_EQ(ReadAll(m_wav), PatternTapeWav(2));
  EXPECT_EQ(ReadAll(m_fiad), MakePlainFiad("GAME", 128 + 256, 1, 64));

  // Told to, decode replaces the old file.
  const ToolRun again =
      RunTool({"decode", m_wav, "-o", m_out, "--recognition-method", "3", "--overwrite"});
  EXPECT_EQ(again.m_status, cli::kExitOk) << again.m_err;
  EXPECT_EQ(ReadAll(tape1).size(), 128u + 256u);
}

TEST_F(CliOutputTest, DevicesAndFifosAreWrittenInPlace) {
  for (const char* command : {"dump", "encode"}) {
    const ToolRun toNull = RunTool({command, m_fiad, "-o", "/dev/null"});
    EXPECT_EQ(toNull.m_status, cli::kExitOk) << toNull.m_err;
  }
  EXPECT_FALSE(fs::exists("/dev/null.wav"));
  struct stat null {};
  ASSERT_EQ(::stat("/dev/null", &null), 0);
  EXPECT_TRUE(S_ISCHR(null.st_mode));

  const std::string fifo = m_dir.File("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Bytes received;
  std::thread reader([&] { received = ReadAll(fifo); });
  const ToolRun toFifo = RunTool({"list", m_fiad, "-o", fifo});
  reader.join();
  EXPECT_EQ(toFifo.m_status, cli::kExitOk) << toFifo.m_err;
  EXPECT_FALSE(received.empty());
  EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
}

// Standard output on a full disk: the command fails instead of reporting
// success with its output lost.
TEST_F(CliOutputTest, AStandardOutputThatCannotBeWrittenFails) {
  const std::vector<std::vector<std::string>> commands = {
      {"decode", m_wav, "-o", m_out, "--recognition-method", "3", "--overwrite"},
      {"encode", m_fiad, "-o", m_dir.File("x.wav"), "--overwrite"},
      {"info", m_fiad},
      {"list", m_fiad},
      {"dump", m_fiad},
  };
  for (const std::vector<std::string>& args : commands) {
    SCOPED_TRACE(args[0]);
    cli::Streams io{std::fopen("/dev/full", "w"), std::tmpfile()};
    ASSERT_NE(io.m_out, nullptr);
    const int status = cli::RunCli(args, io);
    std::fclose(io.m_out);
    const std::string err = DrainStream(io.m_err);
    EXPECT_EQ(status, cli::kExitFailed);
    EXPECT_NE(err.find("tavlin-cli " + args[0] +
                       ": cannot write to standard output: No space left on device"),
              std::string::npos)
        << err;
  }
}

// The only file found could not be written: said so, and why.
TEST_F(CliOutputTest, AFileThatCannotBeWrittenIsNamedNotMissed) {
  // TAPE1.FIAD leads to a full disk.
  const std::string path = m_out + "/TAPE1.FIAD";
  fs::create_symlink("/dev/full", path);
  const ToolRun run = RunTool({"decode", m_wav, "-o", m_out, "--recognition-method", "3"});
  EXPECT_EQ(run.m_status, cli::kExitFailed);
  EXPECT_NE(run.m_err.find("Cannot write \"" + path + "\": No space left on device."),
            std::string::npos)
      << run.m_err;
  EXPECT_NE(run.m_err.find("the file found on '" + m_wav + "' could not be written"),
            std::string::npos)
      << run.m_err;
}

}  // namespace
}  // namespace tavlin::test
