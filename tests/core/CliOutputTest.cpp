// What tavlin-cli writes, and what it never does: write over its own input,
// replace a file it was not told to replace, turn a device or FIFO into a file,
// or report success when standard output lost what it printed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "Cli.h"
#include "CliRun.h"
#include "ConsoleHost.h"
#include "FiadTestFiles.h"
#include "TapeRecording.h"
#include "synth/SaveWav.h"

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
// success with its output lost. --help and --version are outputs too.
TEST_F(CliOutputTest, AStandardOutputThatCannotBeWrittenFails) {
  struct Case {
    std::vector<std::string> m_args;
    std::string m_who;  // what starts the complaint
  };
  const Case cases[] = {
      {{"decode", m_wav, "-o", m_out, "--recognition-method", "3", "--overwrite"},
       "tavlin-cli decode"},
      {{"encode", m_fiad, "-o", m_dir.File("x.wav"), "--overwrite"}, "tavlin-cli encode"},
      {{"info", m_fiad}, "tavlin-cli info"},
      {{"list", m_fiad}, "tavlin-cli list"},
      {{"dump", m_fiad}, "tavlin-cli dump"},
      {{"--help"}, "tavlin-cli"},
      {{"--version"}, "tavlin-cli"},
      {{"decode", "--help"}, "tavlin-cli"},
      {{"list", m_fiad, "--help"}, "tavlin-cli"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_args[0]);
    cli::Streams io{std::fopen("/dev/full", "w"), std::tmpfile()};
    ASSERT_NE(io.m_out, nullptr);
    const int status = cli::RunCli(c.m_args, io);
    std::fclose(io.m_out);
    const std::string err = DrainStream(io.m_err);
    EXPECT_EQ(status, cli::kExitFailed);
    EXPECT_NE(err.find(c.m_who + ": cannot write to standard output: No space left on device"),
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

std::string Text(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// "-", /dev/stdout, /dev/fd/1 and /dev/stderr are the command's own streams:
// written where they go, nothing added to their names.
TEST_F(CliOutputTest, OwnStreamsAreWrittenWhereTheyGo) {
  const std::string listing = RunTool({"list", m_fiad}).m_out;
  const std::string dump = RunTool({"dump", m_fiad}).m_out;
  ASSERT_FALSE(listing.empty());
  struct Case {
    std::vector<std::string> m_args;
    std::string m_out;
    std::string m_errEnd;  // what standard error ends with
  };
  const Case cases[] = {
      {{"list", m_fiad, "-o", "-"}, listing, "its dump follows\n"},
      {{"list", m_fiad, "-o", "/dev/stdout"}, listing, "its dump follows\n"},
      {{"dump", m_fiad, "-o", "/dev/fd/1"}, dump, ""},
      {{"dump", m_fiad, "-o", "/dev/stderr"}, "", dump},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_args[3]);
    const ToolRun run = RunTool(c.m_args);
    EXPECT_EQ(run.m_status, cli::kExitOk) << run.m_err;
    EXPECT_EQ(run.m_out, c.m_out);
    EXPECT_TRUE(run.m_err.ends_with(c.m_errEnd)) << run.m_err;
  }
  // A recording on standard output: its summary goes to standard error, and
  // no "/dev/stdout.wav" appears.
  for (const char* out : {"-", "/dev/stdout"}) {
    SCOPED_TRACE(out);
    const ToolRun encoded = RunTool({"encode", m_fiad, "-o", out});
    EXPECT_EQ(encoded.m_status, cli::kExitOk) << encoded.m_err;
    EXPECT_EQ(encoded.m_out.size(), static_cast<size_t>(WavFileLength(1)));
    EXPECT_EQ(encoded.m_out.substr(0, 4), "RIFF");
    EXPECT_EQ(encoded.m_err,
              std::string(out) + ": 1 records, " + std::to_string(WavFileLength(1)) + " bytes\n");
    const ToolRun converted = RunTool({"convert", m_wav, "-o", out});
    EXPECT_EQ(converted.m_status, cli::kExitOk) << converted.m_err;
    EXPECT_EQ(converted.m_out.substr(0, 4), "RIFF");
  }
  EXPECT_FALSE(fs::exists("/dev/stdout.wav"));
  EXPECT_FALSE(fs::exists("/dev/fd/1.wav"));
}

// The real program with standard output on a pipe and on a file the shell
// opened for appending: /dev/stdout writes into that very descriptor.
TEST_F(CliOutputTest, StandardOutputIsWrittenWhateverItIs) {
  const std::string listing = RunTool({"list", m_fiad}).m_out;
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  const ProgramRun piped = RunProgram({"list", m_fiad, "-o", "/dev/stdout"}, pipe[1]);
  ::close(pipe[1]);
  std::string received(listing.size() + 16, '\0');
  received.resize(
      static_cast<size_t>(std::max<ssize_t>(0, ::read(pipe[0], received.data(), received.size()))));
  ::close(pipe[0]);
  EXPECT_TRUE(piped.m_exited);
  EXPECT_EQ(piped.m_status, cli::kExitOk) << piped.m_err;
  EXPECT_EQ(received, listing);

  const std::string log = m_dir.Write("shell.log", {'o', 'l', 'd', '\n'});
  const int appended = ::open(log.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(appended, 0);
  const ProgramRun toFile = RunProgram({"list", m_fiad, "-o", "/dev/stdout"}, appended);
  const ProgramRun wav = RunProgram({"encode", m_fiad, "-o", "/dev/stdout"}, appended);
  ::close(appended);
  EXPECT_EQ(toFile.m_status, cli::kExitOk) << toFile.m_err;
  EXPECT_EQ(wav.m_status, cli::kExitOk) << wav.m_err;
  const std::string written = Text(ReadAll(log));
  EXPECT_EQ(written.substr(0, 4 + listing.size()), "old\n" + listing);
  EXPECT_EQ(written.size(), 4 + listing.size() + static_cast<size_t>(WavFileLength(1)));
  EXPECT_FALSE(fs::exists("/dev/stdout.wav"));
}

// A reader that goes away (`| head`) does not stop decode or recover before
// their FIADs are written: they say so and exit 1.
TEST_F(CliOutputTest, AClosedStandardOutputStopsNoFiad) {
  const std::vector<std::vector<std::string>> commands = {
      {"decode", m_wav, "-o", m_dir.File("decoded"), "--recognition-method", "3"},
      {"recover", m_wav, "-o", m_dir.File("recovered")},
  };
  for (const std::vector<std::string>& args : commands) {
    SCOPED_TRACE(args[0]);
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    ::close(pipe[0]);  // nobody reads
    const ProgramRun run = RunProgram(args, pipe[1]);
    ::close(pipe[1]);
    EXPECT_TRUE(run.m_exited) << "ended by signal " << run.m_status;
    EXPECT_EQ(run.m_status, cli::kExitFailed);
    EXPECT_NE(run.m_err.find("cannot write to standard output: Broken pipe"), std::string::npos)
        << run.m_err;
    EXPECT_EQ(ReadAll(args[3] + "/TAPE1.FIAD").size(), 128u + 256u);
  }
}

// A name that cannot be looked up (a loop of links) is refused before any work
// and stays as it was; so is a folder for the FIADs that cannot be checked or
// made, before the recording is decoded (nothing is printed).
TEST_F(CliOutputTest, NamesThatCannotBeLookedUpAreRefusedBeforeAnyWork) {
  const std::string loop = m_dir.File("l1");
  fs::create_symlink("l2", loop);
  fs::create_symlink("l1", m_dir.File("l2"));
  const std::string plain = m_dir.Write("plain", {'x'});
  const std::string longName = m_dir.File(std::string(300, 'n'));
  const std::string loopText = "Too many levels of symbolic links";
  struct Case {
    std::vector<std::string> m_args;
    std::string m_refused;  // the name in the message
    std::string m_reason;
  };
  const std::string out = m_dir.File("fresh");
  const Case cases[] = {
      {{"list", m_fiad, "-o", loop}, loop, loopText},
      {{"dump", m_fiad, "-o", loop, "--overwrite"}, loop, loopText},
      {{"decode", m_wav, "-o", out, "--log", loop}, loop, loopText},
      {{"recover", m_wav, "-o", out, "--report", loop}, loop, loopText},
      {{"decode", m_wav, "-o", loop + "/x"}, loop + "/x", loopText},
      {{"decode", m_wav, "-o", plain + "/x"}, plain + "/x", "Not a directory"},
      {{"decode", m_wav, "-o", longName}, longName, "File name too long"},
      {{"recover", m_wav, "-o", loop + "/x"}, loop + "/x", loopText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_args[0] + " " + c.m_refused);
    const ToolRun run = RunTool(c.m_args);
    EXPECT_EQ(run.m_status, cli::kExitUsage);
    EXPECT_EQ(run.m_err, "tavlin-cli " + c.m_args[0] + ": cannot write '" + c.m_refused +
                             "': " + c.m_reason + "\n");
    EXPECT_EQ(run.m_out, "");  // no log: nothing was decoded
  }
  EXPECT_TRUE(fs::is_symlink(loop));
  EXPECT_TRUE(fs::is_symlink(m_dir.File("l2")));
  EXPECT_FALSE(fs::exists(out + "/TAPE1.FIAD"));
}

// --log and --report may not name a FIAD the command writes, in any spelling:
// refused before anything is written, as an input is.
TEST_F(CliOutputTest, TheLogOrReportMayNotBeOneOfTheFiads) {
  const std::string out = m_dir.File("d");
  struct Case {
    std::vector<std::string> m_args;
    std::string m_named;
    std::string m_what;
  };
  const Case cases[] = {
      {{"decode", m_wav, "-o", out, "--log", out + "/TAPE1.FIAD"}, out + "/TAPE1.FIAD", "log"},
      {{"decode", m_wav, "-o", out, "--log", out + "/../d/TAPE1.FIAD", "--overwrite"},
       out + "/../d/TAPE1.FIAD",
       "log"},
      {{"recover", m_wav, "-o", out, "--report", out + "/TAPE1.FIAD"},
       out + "/TAPE1.FIAD",
       "report"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_args[0] + " " + c.m_named);
    std::vector<std::string> args = c.m_args;
    if (args[0] == "decode") args.insert(args.end(), {"--recognition-method", "3"});
    const ToolRun run = RunTool(args);
    EXPECT_EQ(run.m_status, cli::kExitUsage);
    EXPECT_NE(
        run.m_err.find("tavlin-cli " + c.m_args[0] + ": '" + c.m_named +
                       "' is one of the FIAD files written; choose another " + c.m_what + "\n"),
        std::string::npos)
        << run.m_err;
    EXPECT_FALSE(fs::exists(out + "/TAPE1.FIAD"));
  }
}

// A box keeps its lines on standard error: a full list names each file it
// left out on a line of its own.
TEST(ConsoleHostTest, BoxesKeepTheirLines) {
  cli::Streams io{std::tmpfile(), std::tmpfile()};
  {
    cli::ConsoleHost host(io);
    host.ShowMessage(std::string(kFiadListFullTitle),
                     FiadListFullText("The FIAD list is full and these files of the recording "
                                      "were not stored:\r\n"
                                      "  file 33, which ends at 438.1 s\r\n"
                                      "  file 34, which ends at 451.4 s\r\n"));
  }
  std::fclose(io.m_out);
  EXPECT_EQ(DrainStream(io.m_err),
            "Tavlin - Error: Cannot store FIAD, FIAD list full!\n"
            "  The FIAD list is full and these files of the recording were not stored:\n"
            "    file 33, which ends at 438.1 s\n"
            "    file 34, which ends at 451.4 s\n"
            "  To create space delete a FIAD and reload / reconvert.\n");
}

}  // namespace
}  // namespace tavlin::test
