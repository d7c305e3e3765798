// Capture and play through a real sound server: each test starts its own
// PulseAudio in a throwaway folder, with a null output (48000 Hz, stereo)
// whose monitor is an input. A recording played into the output with paplay
// and captured from the monitor by `tavlin-cli capture` gives the FIADs that
// reading the recording's file gives; `tavlin-cli play` recorded from the
// monitor with parecord reads back as the FIAD played, and a program text
// played reads back as its program. A server that cannot
// start fails the test with the reason.

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "../core/CliRun.h"
#include "../core/FiadTestFiles.h"
#include "SoundFixtures.h"
#include "audio/AudioFile.h"
#include "basic/ProgramFiad.h"
#include "basic/Tokenizer.h"
#include "device/PulseSound.h"
#include "fiad/FiadFile.h"
#include "support/AudioWriter.h"

namespace tavlin::test {
namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = TAVLIN_CORPUS_DIR;
// A real recording of the computer's cassette output, 5.5 s, one record.
const fs::path kRecording = kCorpus / "wav/real/dimhoff_ti99_4a_print.wav";

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The FIADs a recording's file decodes to, read as `recover` reads it.
std::vector<std::string> FiadsOfFile(const std::string& path) {
  AudioFile audio;
  std::unique_ptr<ChannelSource> source;
  RecoveredTape tape;
  EXPECT_TRUE(audio.Open(path)) << path;
  EXPECT_TRUE(audio.Source(ChannelChoice::Auto, source)) << path;
  if (!source) return {};
  EXPECT_TRUE(RecoverTape(*source, tape));
  const std::unique_ptr<Session> session = CreateSession();
  ScriptedHost host;
  std::vector<std::string> names;
  for (const RecoveredFile& file : tape.m_files) {
    names.push_back(StoreRecoveredFile(*session, host, file));
  }
  return FiadsOf(*session, names);
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SoundServer : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path home = m_dir.Path();
    m_runtime = home / "runtime";
    fs::create_directories(m_runtime);
    fs::permissions(m_runtime, fs::perms::owner_all);
    m_socket = (home / "native").string();
    m_log = home / "server.log";
    // The server and every client see only this folder: a home, a runtime
    // folder and the server's own socket, nothing of a desktop's session.
    m_env = "env -u DISPLAY HOME=" + Quoted(home.string()) +
            " XDG_RUNTIME_DIR=" + Quoted(m_runtime.string()) +
            " XDG_CONFIG_HOME=" + Quoted((home / "config").string()) +
            " PULSE_SERVER=" + Quoted("unix:" + m_socket) + " ";
    const std::string sink = "module-null-sink sink_name=tavlin_null rate=48000 channels=2";
    const std::string native = "module-native-protocol-unix auth-anonymous=1 socket=" + m_socket;
    const std::string logTarget = "--log-target=file:" + m_log.string();
    m_server = ::fork();
    ASSERT_GE(m_server, 0);
    if (m_server == 0) {
      // The server goes with the test, even one that crashes.
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      ::setenv("HOME", home.c_str(), 1);
      ::setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
      ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
      ::unsetenv("DISPLAY");
      // -n: no configuration but these modules. Run as root, the server warns
      // that it is meant for users (not --system) and serves all the same.
      const std::string loadSink = "--load=" + sink;
      const std::string loadNative = "--load=" + native;
      ::execlp("pulseaudio", "pulseaudio", "--daemonize=no", "-n", "--exit-idle-time=-1",
               "--disable-shm=yes", "--no-cpu-limit", loadSink.c_str(), loadNative.c_str(),
               logTarget.c_str(), static_cast<char*>(nullptr));
      std::_Exit(127);
    }
    ::setenv("PULSE_SERVER", ("unix:" + m_socket).c_str(), 1);
    // Up when a client can connect; a server that exits or never answers fails the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    for (;;) {
      int status = 0;
      if (::waitpid(m_server, &status, WNOHANG) == m_server) {
        m_server = -1;
        FAIL() << "The sound server could not start ("
               << (WIFEXITED(status) && WEXITSTATUS(status) == 127
                       ? "pulseaudio is not installed; scripts/install-deps installs it"
                       : "it exited with status " + std::to_string(WEXITSTATUS(status)))
               << "):\n"
               << ReadText(m_log);
      }
      std::unique_ptr<SoundSystem> sound;
      if (fs::exists(m_socket) && ConnectPulseSound(sound)) break;
      if (std::chrono::steady_clock::now() > deadline) {
        FAIL() << "The sound server did not answer within 15 s:\n" << ReadText(m_log);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  void TearDown() override {
    ::unsetenv("PULSE_SERVER");
    if (m_server <= 0) return;
    ::kill(m_server, SIGTERM);
    int status = 0;
    ::waitpid(m_server, &status, 0);
  }

  // A shell command line with this server's environment; its exit status.
  int Shell(const std::string& command) const {
    const int status = std::system((m_env + "sh -c " + Quoted(command)).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // `tavlin-cli play INPUT` into the null output while parecord records its
  // monitor into `played`; play's exit status, and what it said in `log`.
  int PlayRecorded(const std::string& input, const std::string& played, std::string& log) const;

  // A recording to play: the corpus's real one, or one the tape model makes.
  std::string Recording() const {
    if (fs::exists(kRecording)) return kRecording.string();
    TapeModel tape;
    tape.m_files.push_back(PatternFile(1, 3));
    const std::vector<int16_t> samples = PlayedSamples(tape);
    AudioWriter writer;
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(writer.Open(SF_FORMAT_WAV | SF_FORMAT_PCM_16, kSampleRate, 1));
    EXPECT_TRUE(writer.Write(std::span<const int16_t>(samples)));
    EXPECT_TRUE(writer.Finish(bytes));
    return m_dir.Write("made.wav", bytes);
  }

  TempDir m_dir;
  fs::path m_runtime;
  fs::path m_log;
  std::string m_socket;
  std::string m_env;
  pid_t m_server = -1;
};

const std::string kCli = TAVLIN_CLI_PATH;

int SoundServer::PlayRecorded(const std::string& input, const std::string& played,
                              std::string& log) const {
  const int status = Shell("parecord -d tavlin_null.monitor --file-format=wav " + Quoted(played) +
                           " & r=$!; sleep 0.5; " + Quoted(kCli) + " play " + Quoted(input) +
                           " --device tavlin_null > " + Quoted(m_dir.File("play.log")) +
                           " 2>&1; s=$?; sleep 0.3; kill -INT $r; wait $r; exit $s");
  log = ReadText(m_dir.File("play.log"));
  return status;
}

TEST_F(SoundServer, ACaptureFromTheMonitorGivesTheFiadsOfTheRecordingsFile) {
  const std::string recording = Recording();
  const std::vector<std::string> expected = FiadsOfFile(recording);
  ASSERT_EQ(expected.size(), 1u);
  const std::string out = m_dir.File("out");
  // The capture waits for the tape; the recording plays into the null
  // output, whose monitor the capture hears; it stops after the silence.
  const int status = Shell("(" + Quoted(kCli) + " capture -o " + Quoted(out) +
                           " --device tavlin_null.monitor --until-silence 1.5 --seconds 40"
                           " --master " +
                           Quoted(out + "/tape.flac") + " > " + Quoted(m_dir.File("capture.log")) +
                           " 2>&1 & c=$!; sleep 1; paplay -d "
                           "tavlin_null " +
                           Quoted(recording) + "; wait $c)");
  const std::string log = ReadText(m_dir.File("capture.log"));
  EXPECT_EQ(status, 0) << log;
  EXPECT_EQ(FiadsOfFile(out + "/tape.flac"), expected) << log;
  EXPECT_EQ(Bytes(expected.front().begin(), expected.front().end()), ReadAll(out + "/TAPE1.FIAD"))
      << log;
  EXPECT_NE(log.find("Capture stopped after the silence that followed the last file"),
            std::string::npos)
      << log;
  AudioFile master;
  ASSERT_TRUE(master.Open(out + "/tape.flac"));
  EXPECT_EQ(master.Format().m_rate, 48000);
  EXPECT_EQ(master.Format().m_channels, 2);
}

// The output (and with it the monitor the capture hears) is taken away after
// the recording played, as a card that is unplugged: the capture ends with
// the reason, and the file it read and the master stay.
TEST_F(SoundServer, AnInputThatGoesAwayEndsTheCaptureAndKeepsWhatItGot) {
  const std::string recording = Recording();
  const std::vector<std::string> expected = FiadsOfFile(recording);
  const std::string out = m_dir.File("out");
  const int status = Shell("(" + Quoted(kCli) + " capture -o " + Quoted(out) +
                           " --device tavlin_null.monitor --until-silence 0 --master " +
                           Quoted(out + "/tape.flac") + " > " + Quoted(m_dir.File("capture.log")) +
                           " 2>&1 & c=$!; sleep 1; paplay -d tavlin_null " + Quoted(recording) +
                           "; sleep 0.5; pactl unload-module module-null-sink; wait $c)");
  const std::string log = ReadText(m_dir.File("capture.log"));
  EXPECT_EQ(status, 1) << log;
  EXPECT_NE(log.find("Capture stopped: the device failed at "), std::string::npos) << log;
  EXPECT_NE(log.find("The input device 'tavlin_null.monitor' went away (unplugged?).\nWhat was "
                     "captured up to then is kept in the master and read.\n"),
            std::string::npos)
      << log;
  ASSERT_EQ(expected.size(), 1u);
  EXPECT_EQ(Bytes(expected.front().begin(), expected.front().end()), ReadAll(out + "/TAPE1.FIAD"))
      << log;
  EXPECT_EQ(FiadsOfFile(out + "/tape.flac"), expected);
}

TEST_F(SoundServer, PlayIntoTheOutputReadsBackAsTheFiadPlayed) {
  // The FIAD of a one-record tape, as a file.
  TapeModel tape;
  tape.m_files.push_back(PatternFile(1, 9));
  const std::vector<std::string> fiads = FiadsOfRecording(PlayedSamples(tape), kSampleRate);
  ASSERT_EQ(fiads.size(), 1u);
  const std::string fiad = m_dir.Write("TAPE1.FIAD", Bytes(fiads[0].begin(), fiads[0].end()));
  const std::string played = m_dir.File("played.wav");
  std::string log;
  EXPECT_EQ(PlayRecorded(fiad, played, log), 0) << log;
  EXPECT_EQ(log, "Played 1 file (1 records, 0:05) to 'tavlin_null'\n");
  EXPECT_EQ(FiadsOfFile(played), fiads) << log;
}

// A BASIC program text given to play is tokenised and played as its PROGRAM
// file: what the monitor heard decodes to the program the text tokenises into.
TEST_F(SoundServer, PlayOfAProgramTextPlaysItsProgram) {
  const std::string text = "10 CALL CLEAR\n20 PRINT \"GO!\"\n30 GOTO 20\n";
  const std::string input = m_dir.Write("race.bas", Bytes(text.begin(), text.end()));
  const std::string played = m_dir.File("played.wav");
  std::string log;
  EXPECT_EQ(PlayRecorded(input, played, log), 0) << log;
  EXPECT_EQ(log, "Played 1 file (1 records, 0:05) to 'tavlin_null'\n");
  const std::vector<std::string> fiads = FiadsOfFile(played);
  ASSERT_EQ(fiads.size(), 1u) << log;
  const FiadRead decoded = ReadFiad(Bytes(fiads[0].begin(), fiads[0].end()), "TAPE1");
  ASSERT_TRUE(decoded.m_fiad) << decoded.m_reason;
  const ReadProgram program = ReadProgramFiad(*decoded.m_fiad);
  ASSERT_TRUE(program.m_outcome) << program.m_outcome.Message();
  const TokenizedProgram expected = TokenizeProgram(text);
  ASSERT_EQ(program.m_lines.size(), expected.m_lines.size());
  for (size_t k = 0; k < expected.m_lines.size(); ++k) {
    EXPECT_EQ(program.m_lines[k].m_number, expected.m_lines[k].m_number);
    EXPECT_EQ(program.m_lines[k].m_tokens, expected.m_lines[k].m_tokens);
  }
}

TEST_F(SoundServer, DevicesAndTheirErrors) {
  const tavlin::test::ToolRun listed = RunTool({"devices"});
  EXPECT_EQ(listed.m_status, 0) << listed.m_err;
  EXPECT_NE(listed.m_out.find("  * tavlin_null.monitor\n      Monitor of Null Output, 48000 Hz, "
                              "2 channels\n"),
            std::string::npos)
      << listed.m_out;
  EXPECT_NE(listed.m_out.find("Outputs (play --device NAME):\n  * tavlin_null\n"),
            std::string::npos)
      << listed.m_out;

  const tavlin::test::ToolRun missing =
      RunTool({"capture", "-o", m_dir.File("x"), "--device", "usb-deck"});
  EXPECT_EQ(missing.m_status, 2);
  EXPECT_EQ(missing.m_err,
            "tavlin-cli capture: There is no input device 'usb-deck'; 'tavlin-cli devices' lists "
            "them.\n");
  EXPECT_FALSE(fs::exists(m_dir.File("x/TAPE1.FIAD")));

  TearDown();
  m_server = -1;
  ::setenv("PULSE_SERVER", ("unix:" + m_socket).c_str(), 1);
  const tavlin::test::ToolRun gone = RunTool({"devices"});
  EXPECT_EQ(gone.m_status, 2);
  EXPECT_EQ(gone.m_err.rfind("tavlin-cli devices: No sound server answers (", 0), 0u) << gone.m_err;
}

}  // namespace
}  // namespace tavlin::test
