// tavlin-cli list and dump: the bytes Save All writes, the Raw Data dump, the
// output file, and exit status 2 with a reason for files that are no FIAD.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "Cli.h"
#include "CliRun.h"
#include "ListingFixtures.h"
#include "TempDir.h"
#include "basic/ProgramFiad.h"
#include "basic/Tokenizer.h"
#include "fiad/FiadFile.h"
#include "session/SaveAll.h"
#include "session/Session.h"

namespace tavlin {
namespace {

namespace fs = std::filesystem;
using test::ProgramImage;
using test::Tokens;

using test::RunTool;
using test::ToolRun;

std::string ReadFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class CliListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // HELLO: a two-line program as a converted tape file saved to disk.
    m_session = CreateSession();
    test::PutPlainFiad(*m_session, 1, "HELLO",
                       ProgramImage({{100, Tokens("{156}{199}{5}HELLO{0}")},
                                     {110, Tokens("{155}X{134}{201}{0}{100}{0}")}}));
    m_hello = (m_folder / "HELLO").string();
    ASSERT_TRUE(WriteFiadFile(m_session->m_fiads.m_slots[1].m_fiad, m_hello).IsOk());
  }
  test::TempDir m_dir;
  const fs::path& m_folder = m_dir.Path();
  std::unique_ptr<Session> m_session;
  std::string m_hello;
};

TEST_F(CliListTest, ListWritesWhatSaveAllWrites) {
  ASSERT_TRUE(SaveAll(*m_session, (m_folder / "").string()).IsOk());
  const std::string saved = ReadFile(m_folder / "HELLO.TXT");
  ASSERT_EQ(saved, "100 PRINT \"HELLO\"\r\n110 ON X GOTO 100\r\n");

  const ToolRun toStdout = RunTool({"list", m_hello});
  EXPECT_EQ(toStdout.m_status, 0);
  EXPECT_EQ(toStdout.m_out, saved);
  EXPECT_EQ(toStdout.m_err, "");

  const ToolRun toFile = RunTool({"list", m_hello, "-o", (m_folder / "OUT.TXT").string()});
  EXPECT_EQ(toFile.m_status, 0);
  EXPECT_EQ(toFile.m_out, "");
  EXPECT_EQ(ReadFile(m_folder / "OUT.TXT"), saved);

  const ToolRun records = RunTool({"list", "--show-records", m_hello});
  EXPECT_EQ(records.m_status, 0);
  EXPECT_EQ(records.m_out, "<3> 100 <003> PRINT \"HELLO\"\r\n<3> 110 <003> ON X GOTO 100\r\n");
}

TEST_F(CliListTest, DumpIsTheRawDataView) {
  const ToolRun dump = RunTool({"dump", m_hello});
  EXPECT_EQ(dump.m_status, 0);
  const std::string head =
      "Raw Data\r\n\r\nHex: 384 Bytes\r\n----------------------------------\r\n"
      "48454C4C4F20";  // "HELLO "
  EXPECT_EQ(dump.m_out.substr(0, head.size()), head);
  EXPECT_EQ(std::count(dump.m_out.begin(), dump.m_out.end(), '\n'), 20);  // 384 bytes: 20 lines
  // A file that is no program lists as its dump, with a note on stderr.
  std::vector<uint8_t> data(64, 0x41);
  data[2] = data[3] = 0;
  test::PutPlainFiad(*m_session, 2, "DATA", data);
  const std::string dataPath = (m_folder / "DATA").string();
  ASSERT_TRUE(WriteFiadFile(m_session->m_fiads.m_slots[2].m_fiad, dataPath).IsOk());
  const ToolRun listed = RunTool({"list", dataPath});
  EXPECT_EQ(listed.m_status, 0);
  EXPECT_EQ(listed.m_out.substr(0, 31), "Non TI-BASIC or corrupt file.\r\n");
  EXPECT_EQ(listed.m_err,
            "tavlin-cli list: '" + dataPath + "' holds no TI-BASIC program; its dump follows\n");
}

// Every form of a program lists, standard error naming the form and a
// protected program; a long program of Extended BASIC is listed and dumped
// however long it is (up to the 24 K the memory expansion holds), and a
// program text is listed as the FIAD it tokenises into.
TEST_F(CliListTest, EveryFormListsAndSaysWhatItIs) {
  // 150 lines of DATA make a long program of 18 K, beyond the 16383 bytes of
  // other FIADs; its first 10 lines a short one.
  std::string bigText;
  std::string bigListing;
  std::string text;
  std::string listing;
  for (int n = 1; n <= 150; ++n) {
    const std::string line = std::to_string(n) + " DATA " + std::string(110, 'A' + n % 26);
    bigText += line + "\n";
    bigListing += line + "\r\n";
    if (n > 10) continue;
    text += line + "\n";
    listing += line + "\r\n";
  }
  const auto write = [&](const std::string& name, const std::string& program,
                         const ProgramFileOptions& options) {
    const ProgramFiadBuild built =
        BuildProgramFiad(name, TokenizeProgram(program).m_lines, options);
    EXPECT_TRUE(built.m_outcome) << built.m_outcome.Message();
    const std::string path = (m_folder / name).string();
    EXPECT_TRUE(WriteFiadFile(built.m_fiad, path).IsOk());
    return path;
  };
  ProgramFileOptions longForm;
  longForm.m_form = ProgramForm::kLong;
  longForm.m_tifiles = true;
  const std::string bigLong = write("BIGLONG", bigText, longForm);
  ASSERT_GT(fs::file_size(bigLong), static_cast<uintmax_t>(kFiadMaxLength));
  ASSERT_LE(fs::file_size(bigLong), static_cast<uintmax_t>(kLongProgramFiadMaxLength));
  longForm.m_protect = true;
  const std::string hidden = write("HIDDEN", bigText, longForm);
  ProgramFileOptions merge;
  merge.m_form = ProgramForm::kMerge;
  const std::string merged = write("MERGED", text, merge);
  ProgramFileOptions image;
  image.m_protect = true;
  const std::string locked = write("LOCKED", text, image);
  const std::string plain = write("PLAIN", text, {});
  image.m_top = 0xFFFF;  // no console holds an image this long
  const std::string bigImage = write("BIGIMAGE", bigText, image);
  const std::string typed = (m_folder / "typed.bas").string();
  std::ofstream(typed, std::ios::binary) << text;
  const std::string longNote = "Extended BASIC long format (INT/VAR 254).";
  const std::string protectedNote = "Protected: the TI will not list or save it.";
  struct Case {
    std::string m_path;
    int m_status;
    const std::string& m_listing;
    std::string m_err;
  };
  const std::string none;
  const Case cases[] = {
      {bigLong, 0, bigListing, "tavlin-cli list: '" + bigLong + "': " + longNote + "\n"},
      {hidden, 0, bigListing,
       "tavlin-cli list: '" + hidden + "': " + longNote + "\ntavlin-cli list: '" + hidden +
           "': " + protectedNote + "\n"},
      {merged, 0, listing, "tavlin-cli list: '" + merged + "': MERGE format (DIS/VAR 163).\n"},
      {locked, 0, listing, "tavlin-cli list: '" + locked + "': " + protectedNote + "\n"},
      {plain, 0, listing, ""},
      {typed, 0, listing, ""},
      // Only the long format is taken beyond 16383 bytes.
      {bigImage, 2, none,
       "tavlin-cli list: '" + bigImage +
           "' is not a FIAD file: " + std::to_string(fs::file_size(bigImage)) +
           " bytes is too long for a FIAD (at most 16383 bytes); only a long program of "
           "Extended BASIC (INT/VAR 254) may be longer\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_path);
    const ToolRun run = RunTool({"list", c.m_path});
    EXPECT_EQ(run.m_status, c.m_status);
    EXPECT_EQ(run.m_err, c.m_err);
    EXPECT_TRUE(run.m_out == c.m_listing) << run.m_out.substr(0, 200);
  }
  // The dump shows the long program's every byte, its header first.
  const ToolRun dump = RunTool({"dump", bigLong});
  EXPECT_EQ(dump.m_status, 0) << dump.m_err;
  const std::string head = "Raw Data\r\n\r\nHex: " + std::to_string(fs::file_size(bigLong)) +
                           " Bytes\r\n----------------------------------\r\n07544946494C4553";
  EXPECT_EQ(dump.m_out.substr(0, head.size()), head);
}

TEST_F(CliListTest, BadUsageAndFilesThatAreNoFiadExitWithTwo) {
  const std::string tiny = (m_folder / "TINY").string();
  std::ofstream(tiny) << "GAME too short";
  const std::string missing = (m_folder / "MISSING").string();
  const std::string fifo = (m_folder / "PIPE").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string recording = (m_folder / "tape.wav").string();
  {
    // An 8-bit mono 44100 Hz recording of a few samples.
    const unsigned char wav[] = {'R',  'I',  'F', 'F', 0,    0,    0, 0, 'W', 'A', 'V', 'E',
                                 'f',  'm',  't', ' ', 16,   0,    0, 0, 1,   0,   1,   0,
                                 0x44, 0xAC, 0,   0,   0x44, 0xAC, 0, 0, 1,   0,   8,   0,
                                 'd',  'a',  't', 'a', 4,    0,    0, 0, 128, 128, 128, 128};
    std::ofstream(recording, std::ios::binary)
        .write(reinterpret_cast<const char*>(wav), sizeof wav);
  }
  const struct {
    std::vector<std::string> m_args;
    std::string m_errStart;
  } cases[] = {
      {{"list"}, "tavlin-cli list: which FIAD file?\n"},
      {{"dump"}, "tavlin-cli dump: which FIAD file?\n"},
      {{"list", m_hello, "--bogus"}, "tavlin-cli list: unknown option '--bogus'\n"},
      {{"dump", "--show-records", m_hello}, "tavlin-cli dump: unknown option '--show-records'\n"},
      {{"list", m_hello, "-o"}, "tavlin-cli list: -o needs a file name\n"},
      {{"list", m_hello, m_hello}, "tavlin-cli list: only one FIAD file, please\n"},
      {{"list", missing},
       "tavlin-cli list: cannot read '" + missing + "': No such file or directory\n"},
      {{"dump", m_folder.string()},
       "tavlin-cli dump: cannot read '" + m_folder.string() + "': it is a folder\n"},
      // A FIFO would block a reader for ever: refused as Open refuses it.
      {{"list", fifo}, "tavlin-cli list: cannot read '" + fifo + "': it is not a regular file\n"},
      {{"list", tiny},
       "tavlin-cli list: '" + tiny +
           "' is not a FIAD file: 14 bytes is too short for a FIAD (a 128-byte header and data)\n"},
      {{"dump", recording},
       "tavlin-cli dump: '" + recording + "' is a recording already, not a FIAD file\n"},
  };
  for (const auto& c : cases) {
    const ToolRun run = RunTool(c.m_args);
    EXPECT_EQ(run.m_status, 2) << c.m_errStart;
    EXPECT_EQ(run.m_out, "") << c.m_errStart;
    EXPECT_EQ(run.m_err.substr(0, c.m_errStart.size()), c.m_errStart);
  }
  // An output file that cannot be written: the work ran, the result did not land.
  const ToolRun unwritable =
      RunTool({"list", m_hello, "-o", (m_folder / "no" / "OUT.TXT").string()});
  EXPECT_EQ(unwritable.m_status, 1);
  EXPECT_EQ(unwritable.m_err.substr(0, 29), "tavlin-cli list: Cannot write");
}

TEST_F(CliListTest, TheToolListsACorpusProgram) {
  const fs::path file = fs::path(TAVLIN_CORPUS_DIR) / "fiad" / "retroload" / "rl.tifile";
  if (!fs::exists(file)) GTEST_SKIP() << "no corpus";
  const fs::path out = m_folder / "RL.TXT";
  const std::string command =
      std::string(TAVLIN_CLI_PATH) + " list '" + file.string() + "' -o '" + out.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string text = ReadFile(out);
  EXPECT_EQ(text.substr(0, 35), "10 PRINT \"-------------------------");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 9);
}

// A string literal may hold ESC and other control bytes (here: set the
// terminal's title). On a terminal they show as the dump shows them; to a file
// or a pipe the listing keeps every byte as Save All writes it.
TEST_F(CliListTest, ControlBytesReachNoTerminal) {
  test::PutPlainFiad(*m_session, 2, "TITLE",
                     ProgramImage({{100, Tokens("{156}{199}{6}{27}]2;X{7}{0}")}}));
  const std::string titled = (m_folder / "TITLE").string();
  ASSERT_TRUE(WriteFiadFile(m_session->m_fiads.m_slots[2].m_fiad, titled).IsOk());
  const std::string raw = "100 PRINT \"\x1b]2;X\x07\"\r\n";
  EXPECT_EQ(RunTool({"list", titled}).m_out, raw);

  int master = -1;
  int slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios raw_mode{};
  ASSERT_EQ(::tcgetattr(slave, &raw_mode), 0);
  ::cfmakeraw(&raw_mode);  // the bytes as written, no CR added
  ASSERT_EQ(::tcsetattr(slave, TCSANOW, &raw_mode), 0);
  cli::Streams io{::fdopen(slave, "w"), std::tmpfile()};
  ASSERT_NE(io.m_out, nullptr);
  EXPECT_EQ(cli::RunCli({"list", titled}, io), cli::kExitOk);
  std::fclose(io.m_out);
  std::fclose(io.m_err);
  std::string shown(raw.size() + 16, '\0');
  const ssize_t got = ::read(master, shown.data(), shown.size());
  ::close(master);
  ASSERT_GT(got, 0);
  shown.resize(static_cast<size_t>(got));
  EXPECT_EQ(shown, "100 PRINT \"#]2;X#\"\r\n");
}

}  // namespace
}  // namespace tavlin
