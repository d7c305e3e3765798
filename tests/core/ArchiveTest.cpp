// tavlin-cli archive: a bag that an independent checker (sha256sum and a walk
// of the payload) accepts and that fails it after any change, the recording
// kept untouched (or hard-linked), verdicts that name bad records, and a tree
// of recordings that can be stopped by a signal and run again.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <fcntl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "Cli.h"
#include "archive/Archive.h"
#include "archive/Bag.h"
#include "core/CliRun.h"
#include "core/FiadTestFiles.h"
#include "core/TapeRecording.h"
#include "recover/Recover.h"
#include "tapefile/Csw.h"

namespace tavlin::test {
namespace {

namespace fs = std::filesystem;

std::string Text(const Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Record 2 of three with sixteen bits turned over in both copies.
void SpoilRecordTwo(TapeBits& tape, const TapeBits::FileLayout& layout) {
  for (int copy = 0; copy < 2; ++copy) {
    for (int bit = 0; bit < 16; ++bit) tape.Flip(layout.DataBit(2, copy, 20, 0) + bit);
  }
}

// A shell command's exit status (its output thrown away).
int Shell(const std::string& command) {
  const int status = std::system((command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quoted(const std::string& path) {
  std::string quoted = "'";
  for (const char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The bag as a checker that knows nothing of Tavlin sees it: the two tag files
// of the layout, every checksum by sha256sum, every payload file in the
// manifest and none there that is not, and the Payload-Oxum of what is there.
// The complaints; none for a good bag.
std::vector<std::string> IndependentCheck(const fs::path& bag) {
  std::vector<std::string> complaints;
  if (Text(ReadAll((bag / "bagit.txt").string())) !=
      "BagIt-Version: 1.0\nTag-File-Character-Encoding: UTF-8\n") {
    complaints.push_back("bagit.txt");
  }
  for (const char* manifest : {"manifest-sha256.txt", "tagmanifest-sha256.txt"}) {
    if (Shell("cd " + Quoted(bag.string()) + " && sha256sum --strict --quiet -c " + manifest) !=
        0) {
      complaints.push_back(std::string(manifest) + " does not check");
    }
  }
  std::set<std::string> listed;
  std::istringstream manifest(Text(ReadAll((bag / "manifest-sha256.txt").string())));
  for (std::string line; std::getline(manifest, line);) listed.insert(line.substr(66));
  std::set<std::string> present;
  uint64_t octets = 0;
  for (const auto& file : fs::recursive_directory_iterator(bag / "data")) {
    if (!file.is_regular_file()) continue;
    present.insert(fs::relative(file.path(), bag).generic_string());
    octets += file.file_size();
  }
  if (listed != present) complaints.push_back("the manifest does not list the payload");
  const std::string oxum =
      "Payload-Oxum: " + std::to_string(octets) + "." + std::to_string(present.size()) + "\n";
  if (Text(ReadAll((bag / "bag-info.txt").string())).find(oxum) == std::string::npos) {
    complaints.push_back("Payload-Oxum");
  }
  return complaints;
}

std::vector<std::string> PayloadFiles(const fs::path& bag) {
  std::vector<std::string> files;
  for (const auto& file : fs::recursive_directory_iterator(bag / "data")) {
    if (file.is_regular_file()) files.push_back(fs::relative(file.path(), bag).generic_string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

class ArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_clean = m_dir.Write("side-a.wav", PatternTapeWav(3, WaveTableId::Sine));
    ASSERT_TRUE(fs::exists(m_clean));
  }
  TempDir m_dir;
  std::string m_clean;
};

TEST_F(ArchiveTest, ABagChecksWithoutTavlinAndFailsAfterAnyChange) {
  const ToolRun run = RunTool({"archive", m_clean, "-o", m_dir.File("bags")});
  ASSERT_EQ(run.m_status, cli::kExitOk) << run.m_err << run.m_out;
  const fs::path bag = m_dir.File("bags/side-a");
  EXPECT_EQ(run.m_out, m_clean + " -> " + bag.string() +
                           ": 1 file, 1 verified\n  data/files/TAPE1 [!].FIAD verified\n");
  EXPECT_EQ(PayloadFiles(bag),
            (std::vector<std::string>{"data/files/TAPE1 [!].FIAD", "data/files/TAPE1 [!].dump.txt",
                                      "data/master/side-a.wav", "data/report.json",
                                      "data/signal.csw", "data/tape-map.png"}));
  ASSERT_EQ(IndependentCheck(bag), std::vector<std::string>{});
  const std::string info = Text(ReadAll((bag / "bag-info.txt").string()));
  for (const char* label : {"Bagging-Date: ", "External-Description: ", "Coding-History: "}) {
    EXPECT_NE(info.find(label), std::string::npos) << label;
  }
  EXPECT_EQ(RunTool({"archive", "--verify", bag.string()}).m_out, bag.string() + ": valid\n");

  // Each change to a copy of the bag: what the checker and --verify say.
  struct Change {
    std::string m_name;
    std::function<void(const fs::path&)> m_make;
    std::string m_said;  // the line --verify gives for it
  };
  std::vector<Change> changes;
  for (const std::string& file : PayloadFiles(bag)) {
    changes.push_back({"one byte of " + file + " turned over",
                       [file](const fs::path& copy) {
                         Bytes bytes = ReadAll((copy / file).string());
                         bytes[bytes.size() / 2] ^= 0x01;
                         WriteAll((copy / file).string(), bytes);
                       },
                       "  " + file + ": changed (SHA-256 "});
  }
  changes.push_back({"bag-info.txt edited",
                     [](const fs::path& copy) {
                       Bytes info = ReadAll((copy / "bag-info.txt").string());
                       info.push_back('#');
                       WriteAll((copy / "bag-info.txt").string(), info);
                     },
                     "  bag-info.txt: changed (SHA-256 "});
  changes.push_back({"a file removed",
                     [](const fs::path& copy) { fs::remove(copy / "data/report.json"); },
                     "  data/report.json: missing\n"});
  changes.push_back(
      {"a file added",
       [](const fs::path& copy) { WriteAll((copy / "data/notes.txt").string(), {'x'}); },
       "  data/notes.txt: added (not in the manifest)\n"});
  for (size_t i = 0; i < changes.size(); ++i) {
    SCOPED_TRACE(changes[i].m_name);
    const fs::path copy = m_dir.File("copy" + std::to_string(i));
    fs::copy(bag, copy, fs::copy_options::recursive);
    changes[i].m_make(copy);
    EXPECT_NE(IndependentCheck(copy), std::vector<std::string>{});
    const ToolRun verify = RunTool({"archive", "--verify", copy.string()});
    EXPECT_EQ(verify.m_status, cli::kExitFailed);
    EXPECT_TRUE(verify.m_out.starts_with(copy.string() + ": changed\n")) << verify.m_out;
    EXPECT_NE(verify.m_out.find(changes[i].m_said), std::string::npos) << verify.m_out;
  }
}

TEST_F(ArchiveTest, TheRecordingIsKeptUntouchedOrHardLinked) {
  // A recording from long ago, not writable: the bag copies it with its time.
  const struct timespec old[2] = {{1000000000, 0}, {1000000000, 123456789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, m_clean.c_str(), old, 0), 0);
  ASSERT_EQ(::chmod(m_clean.c_str(), 0444), 0);
  const Bytes before = ReadAll(m_clean);
  ASSERT_EQ(RunTool({"archive", m_clean, "-o", m_dir.File("copied")}).m_status, cli::kExitOk);
  ASSERT_EQ(RunTool({"archive", m_clean, "-o", m_dir.File("linked"), "--link"}).m_status,
            cli::kExitOk);
  struct stat original {};
  ASSERT_EQ(::stat(m_clean.c_str(), &original), 0);
  EXPECT_EQ(ReadAll(m_clean), before);
  EXPECT_EQ(original.st_mtim.tv_sec, old[1].tv_sec);
  EXPECT_EQ(original.st_mtim.tv_nsec, old[1].tv_nsec);

  struct stat copy {};
  const std::string copied = m_dir.File("copied/side-a/data/master/side-a.wav");
  ASSERT_EQ(::stat(copied.c_str(), &copy), 0);
  EXPECT_EQ(ReadAll(copied), before);
  EXPECT_NE(copy.st_ino, original.st_ino);
  EXPECT_EQ(copy.st_mtim.tv_sec, old[1].tv_sec);
  EXPECT_EQ(copy.st_mtim.tv_nsec, old[1].tv_nsec);

  struct stat link {};
  ASSERT_EQ(::stat(m_dir.File("linked/side-a/data/master/side-a.wav").c_str(), &link), 0);
  EXPECT_EQ(link.st_ino, original.st_ino);
  EXPECT_EQ(original.st_nlink, 2u);
  EXPECT_EQ(IndependentCheck(m_dir.File("linked/side-a")), std::vector<std::string>{});
}

TEST_F(ArchiveTest, AWornRecordingIsBadWithItsRecordsNamed) {
  const std::string worn =
      m_dir.Write("worn.wav", PatternTapeWav(3, WaveTableId::Sine, SpoilRecordTwo));
  const ToolRun run = RunTool({"archive", worn, m_clean, "-o", m_dir.File("bags")});
  EXPECT_EQ(run.m_status, cli::kExitFailed);
  EXPECT_NE(run.m_out.find(": 1 file, 0 verified\n  data/files/TAPE1 [b].FIAD bad, record 2\n"),
            std::string::npos)
      << run.m_out;
  EXPECT_NE(run.m_out.find(": 1 file, 1 verified\n  data/files/TAPE1 [!].FIAD verified\n"),
            std::string::npos)
      << run.m_out;
  const fs::path bag = m_dir.File("bags/worn");
  EXPECT_EQ(IndependentCheck(bag), std::vector<std::string>{});
  const nlohmann::json report =
      nlohmann::json::parse(Text(ReadAll((bag / "data/report.json").string())));
  const nlohmann::json& file = report["files"][0];
  EXPECT_EQ(file["verdict"], "bad");
  EXPECT_EQ(file["mark"], "[b]");
  EXPECT_EQ(file["bad_records"], nlohmann::json::array({2}));
  EXPECT_TRUE(file["read_back_same"].is_null());
  EXPECT_EQ(file["records"][1]["status"], "bad");
  EXPECT_EQ(file["records"][0]["copies"], nlohmann::json::array({"A"}));
  EXPECT_NE(Text(ReadAll((bag / "bag-info.txt").string())).find("TAPE1 bad records 2"),
            std::string::npos);

  // A second archive of the same recording is refused unless --overwrite says.
  const ToolRun again = RunTool({"archive", m_clean, "-o", m_dir.File("bags")});
  EXPECT_EQ(again.m_status, cli::kExitUsage);
  EXPECT_NE(again.m_err.find("is there already (--overwrite replaces it)"), std::string::npos)
      << again.m_err;
  EXPECT_EQ(RunTool({"archive", m_clean, "-o", m_dir.File("bags"), "--overwrite"}).m_status,
            cli::kExitOk);
  EXPECT_EQ(RunTool({"archive", "--verify", m_dir.File("bags")}).m_status, cli::kExitUsage);

  // --overwrite replaces a bag, never a folder of the same name that is none.
  fs::create_directories(m_dir.File("mine/side-a"));
  const std::string kept = m_dir.Write("mine/side-a/letter.txt", {'h', 'i'});
  const ToolRun mine = RunTool({"archive", m_clean, "-o", m_dir.File("mine"), "--overwrite"});
  EXPECT_EQ(mine.m_status, cli::kExitUsage);
  EXPECT_NE(mine.m_err.find("is there already and is no bag; it is left"), std::string::npos)
      << mine.m_err;
  EXPECT_EQ(ReadAll(kept), (Bytes{'h', 'i'}));
}

// A BASIC program's file gets its listing; the signal copy holds every sample
// the decoder read, and the tape map is a PNG of the map's size.
TEST_F(ArchiveTest, ListingSignalAndTapeMap) {
  const std::string text = m_dir.Write("hello.bas", {'1', '0', ' ', 'E', 'N', 'D', '\n'});
  ASSERT_EQ(RunTool({"encode", text, "-o", m_dir.File("hello.wav")}).m_status, cli::kExitOk);
  ASSERT_EQ(RunTool({"archive", m_dir.File("hello.wav"), "-o", m_dir.File("bags")}).m_status,
            cli::kExitOk);
  const fs::path data = m_dir.File("bags/hello/data");
  EXPECT_EQ(Text(ReadAll((data / "files/TAPE1 [!].list.txt").string())),
            "10 END \r\n");  // as Save All lists it

  // The signal copy, read back by the tape file reader: a CSW v2 file at the
  // recording's rate whose pulses add up to every sample of the recording.
  const Bytes csw = ReadAll((data / "signal.csw").string());
  std::unique_ptr<CswPulses> reader;
  ASSERT_TRUE(
      CswPulses::Open(std::make_shared<MemoryByteSource>(std::span<const uint8_t>(csw)), reader));
  EXPECT_EQ(reader->Header().m_major, 2);
  EXPECT_EQ(reader->Header().m_rate, 44100);
  uint64_t samples = 0;
  uint64_t pulses = 0;
  std::array<FilePulse, 4096> got{};
  for (size_t n = got.size(); n == got.size();) {
    ASSERT_TRUE(reader->Read(got, n));
    for (size_t i = 0; i < n; ++i) samples += static_cast<uint64_t>(got[i].m_ticks);
    pulses += n;
  }
  EXPECT_EQ(static_cast<int64_t>(pulses), reader->Header().m_pulses);
  const Bytes wav = ReadAll(m_dir.File("hello.wav"));
  EXPECT_EQ(samples, wav.size() - kWavHeader);
  EXPECT_GT(pulses, 1000u);  // a pulse or two a cell, not one long stretch

  const Bytes png = ReadAll((data / "tape-map.png").string());
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(Text(Bytes(png.begin() + 1, png.begin() + 4)), "PNG");
  EXPECT_EQ(png[18] << 8 | png[19], 600);
  EXPECT_EQ(png[22] << 8 | png[23], 360);
}

// The read-back test fails when the bytes decoded are not the FIAD's.
TEST(ArchiveReadBack, OtherBytesAreNotTheSame) {
  RecoveredFile file;
  for (int r = 1; r <= 2; ++r) {
    RecoveredRecord record;
    const Record bytes = PatternRecord(r);
    std::copy(bytes.begin(), bytes.end(), record.m_bytes.begin());
    record.m_status = RecordStatus::CopyA;
    file.m_records.push_back(record);
  }
  const Fiad fiad = RecoveredFiad(file, "TAPE1");
  EXPECT_TRUE(ReadsBackTheSame(fiad, file.m_records));
  std::vector<RecoveredRecord> other = file.m_records;
  other[1].m_bytes[5] ^= 0x10;
  EXPECT_FALSE(ReadsBackTheSame(fiad, other));
  other.pop_back();
  EXPECT_FALSE(ReadsBackTheSame(fiad, other));
}

// Twenty recordings in two boxes, archived by four workers into a folder
// among them; a SIGTERM stops the run once a bag is in place, and the run
// again finishes the rest.
TEST(ArchiveTreeTest, StoppedBySigtermAndRunAgain) {
  TempDir dir;
  for (int i = 0; i < 20; ++i) {
    const std::string box = dir.File(i < 10 ? "in/box1" : "in/box2");
    fs::create_directories(box);
    WriteAll(box + "/side" + std::to_string(i) + ".wav", PatternTapeWav(4, WaveTableId::Sine));
  }
  WriteAll(dir.File("in/notes.txt"), {'n', 'o'});  // not a recording: passed over
  // The bags inside the folder read: their masters are never taken for more tapes.
  const std::string out = dir.File("in/bags");
  const auto bags = [&] {
    std::vector<fs::path> found;
    std::error_code error;
    for (const char* box : {"box1", "box2"}) {
      for (const auto& entry : fs::directory_iterator(fs::path(out) / box, error)) {
        found.push_back(entry.path());
      }
    }
    return found;
  };
  const auto complete = [&] {
    size_t n = 0;
    for (const fs::path& bag : bags()) n += bag.filename().string().front() != '.';
    return n;
  };

  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execl(TAVLIN_CLI_PATH, TAVLIN_CLI_PATH, "archive", "--tree", dir.File("in").c_str(), "-o",
            out.c_str(), "--jobs", "4", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (complete() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::kill(child, SIGTERM);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before it was stopped";
  const size_t stopped = complete();
  ASSERT_GE(stopped, 1u);
  ASSERT_LT(stopped, 20u) << "the run was not stopped in the middle";

  const ToolRun again = RunTool({"archive", "--tree", dir.File("in"), "-o", out, "--jobs", "4"});
  EXPECT_EQ(again.m_status, cli::kExitOk) << again.m_err << again.m_out;
  const std::vector<fs::path> made = bags();
  EXPECT_EQ(made.size(), 20u);  // none twice, none half-written beside them
  std::set<std::string> names;
  for (const fs::path& bag : made) {
    names.insert(bag.filename().string());
    EXPECT_TRUE(CheckBag(bag.string()).Valid()) << bag;
    EXPECT_EQ(IndependentCheck(bag), std::vector<std::string>{}) << bag;
  }
  EXPECT_EQ(names.size(), 20u);
  const std::string csv = Text(ReadAll(out + "/summary.csv"));
  size_t skipped = 0;
  for (size_t at = 0; (at = csv.find(",skipped,", at)) != std::string::npos; ++at) ++skipped;
  EXPECT_GE(skipped, stopped);
  EXPECT_NE(csv.find("/in/box2/side19.wav," + out + "/box2/side19,"), std::string::npos) << csv;
  // A header and twenty rows: no master in the bags was read as a recording.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 21) << csv;
  EXPECT_NE(again.m_out.find("20 recordings, 0 failed; 20 files, 20 verified, 0 bad"),
            std::string::npos)
      << again.m_out;
}

}  // namespace
}  // namespace tavlin::test
