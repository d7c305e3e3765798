// The command line of capture, play and devices: what each option takes,
// what is refused before anything runs, and a sound server that is not there.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "../core/CliRun.h"
#include "../core/FiadTestFiles.h"
#include "Cli.h"

namespace tavlin::test {
namespace {

TEST(CliSound, CaptureOptionsAreTakenAsGiven) {
  const cli::CommandLine line =
      cli::ParseCommandLine({"capture", "-o", "tapes", "--device", "usb", "--seconds", "2.5",
                             "--until-silence=0", "--master", "a.flac", "--channel", "right"});
  ASSERT_EQ(line.m_error, "");
  EXPECT_EQ(line.m_options.m_output, "tapes");
  EXPECT_EQ(line.m_options.m_device, "usb");
  EXPECT_EQ(line.m_options.m_seconds, 2.5);
  EXPECT_EQ(line.m_options.m_untilSilence, 0);
  EXPECT_EQ(line.m_options.m_master, "a.flac");
  EXPECT_EQ(line.m_options.m_channel, ChannelChoice::Right);
  const cli::CommandLine plain = cli::ParseCommandLine({"capture"});
  EXPECT_EQ(plain.m_error, "");
  EXPECT_EQ(plain.m_options.m_untilSilence, kDefaultSilenceSeconds);
  EXPECT_EQ(plain.m_options.m_seconds, 0);
}

TEST(CliSound, WhatIsRefusedBeforeAnythingRuns) {
  struct Case {
    std::vector<std::string> m_args;
    std::string m_error;
  };
  const std::vector<Case> cases = {
      {{"capture", "--seconds", "-1"},
       "--seconds takes a number of seconds from 0 to 86400, not '-1'"},
      {{"capture", "--until-silence", "ten"},
       "--until-silence takes a number of seconds from 0 to 86400, not 'ten'"},
      {{"capture", "--seconds", "1e9"},
       "--seconds takes a number of seconds from 0 to 86400, not '1e9'"},
      {{"capture", "--seconds"}, "--seconds takes a number of seconds from 0 to 86400"},
      {{"capture", "--device"}, "--device needs a device name"},
      {{"capture", "--master"}, "--master needs a file name"},
      {{"capture", "tape.wav"}, "'tape.wav': capture takes no file"},
      {{"capture", "--", "-x"}, "'-x': capture takes no file"},
      {{"devices", "--device", "usb"}, "unknown option '--device'"},
      {{"play"}, "which FIAD file?"},
      {{"play", "A.FIAD", "--seconds", "3"}, "unknown option '--seconds'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cli::ParseCommandLine(c.m_args).m_error, c.m_error) << c.m_args.front();
  }
}

// No server answers: each command says so, exit status 2, and capture has
// written nothing.
TEST(CliSound, NoSoundServer) {
  TempDir dir;
  ::setenv("PULSE_SERVER", ("unix:" + dir.File("no-server")).c_str(), 1);
  const std::string fiad = dir.Write("A.FIAD", MakePlainFiad("A", 384, 1, 64));
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"capture", "-o", dir.File("out")}, {"play", fiad}, {"devices"}}) {
    const ToolRun run = RunTool(args);
    EXPECT_EQ(run.m_status, 2) << args.front();
    EXPECT_EQ(run.m_err.rfind("tavlin-cli " + args.front() + ": No sound server answers (", 0), 0u)
        << run.m_err;
  }
  ::unsetenv("PULSE_SERVER");
  EXPECT_TRUE(std::filesystem::is_empty(dir.File("out")));
}

}  // namespace
}  // namespace tavlin::test
