// Debug data files: the exact text an export writes, the import's reading
// rules, and the round trip through a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "debug/DebugData.h"
#include "session/Session.h"

namespace tavlin {
namespace {

std::string Hex128(int first) {  // 64 bytes first, first + 1, ... as hex digits
  static const char* digits = "0123456789ABCDEF";
  std::string text;
  for (int i = 0; i < 64; ++i) {
    const int v = (first + i) & 0xFF;
    text += digits[v >> 4];
    text += digits[v & 15];
  }
  return text;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class DebugDataTest : public ::testing::Test {
 protected:
  void SetUp() override { m_session = CreateSession(); }

  // Record r holds r, r + 1, ... r + 63; the last conversion's copies A and B
  // hold the record plus 0x10 and plus 0x20.
  void FillCapture(int count, bool headerCopies) {
    DebugCapture& capture = m_session->m_capture;
    TapeState& tape = m_session->m_tape;
    capture.m_capturedCount = static_cast<int16_t>(count);
    for (int r = 1; r <= count; ++r) {
      for (int i = 1; i <= 64; ++i) {
        capture.m_recordBytes[r][i] = static_cast<int16_t>((r + i - 1) & 0xFF);
        if (headerCopies) {
          tape.m_byteStream[StreamDataIndex(r, TapeCopy::A, i)] =
              static_cast<int16_t>((r + i - 1 + 0x10) & 0xFF);
          tape.m_byteStream[StreamDataIndex(r, TapeCopy::B, i)] =
              static_cast<int16_t>((r + i - 1 + 0x20) & 0xFF);
        }
      }
      capture.m_recordState[r] = RecordState::Ok;
      capture.m_recordLocked[r] = static_cast<uint8_t>(r % 2);
      capture.m_copyAFilePos[r] = 1000 * r;
    }
    if (headerCopies) {
      tape.m_byteStream[2] = static_cast<int16_t>(count);
      tape.m_byteStream[3] = static_cast<int16_t>(count);
    }
  }

  std::unique_ptr<Session> m_session;
  test::TempDir m_temp;
  const std::filesystem::path& m_dir = m_temp.Path();
};

TEST_F(DebugDataTest, ExportWritesTheWholeTextExactly) {
  struct Case {
    int m_count;
    bool m_headerCopies;
    std::string m_expected;
  };
  const Case cases[] = {
      {0, false, ";Records Recorded :0\r\n"},
      {0, true, ";Records Recorded :0\r\n"},  // both copies 0: no copies line
      {2, false,
       ";Records Recorded :2\r\n[Record 1]\r\n " + Hex128(1) + "\r\n[Record 2]\r\n " + Hex128(2) +
           "\r\n"},
      {1, true,
       ";Record copies :1 : 1\r\n;Records Recorded :1\r\n[Record 1]\r\n;" + Hex128(0x11) + "\r\n;" +
           Hex128(0x21) + "\r\n " + Hex128(1) + "\r\n"},
  };
  for (const Case& c : cases) {
    m_session = CreateSession();
    FillCapture(c.m_count, c.m_headerCopies);
    const auto path = m_dir / "export.txt";
    ASSERT_TRUE(ExportDebugData(m_session->m_capture, m_session->m_tape, path.string()));
    EXPECT_EQ(ReadFile(path), c.m_expected) << c.m_count << " records, copies " << c.m_headerCopies;
  }
}

TEST_F(DebugDataTest, OnlyOneHeaderCopySetWritesNoCopyLines) {
  FillCapture(1, true);
  m_session->m_tape.m_byteStream[3] = 0;
  const std::string text = DebugDataText(m_session->m_capture, m_session->m_tape);
  EXPECT_EQ(text, ";Records Recorded :1\r\n[Record 1]\r\n " + Hex128(1) + "\r\n");
}

TEST_F(DebugDataTest, ExportReplacesALongerFileWhole) {
  const auto path = m_dir / "old.txt";
  WriteFile(path, std::string(5000, 'x'));
  ASSERT_TRUE(ExportDebugData(m_session->m_capture, m_session->m_tape, path.string()));
  EXPECT_EQ(ReadFile(path), ";Records Recorded :0\r\n");
}

TEST_F(DebugDataTest, FailedExportIsReported) {
  FillCapture(3, false);
  const auto missing = m_dir / "no-such-folder" / "export.txt";
  const Outcome outcome =
      ExportDebugData(m_session->m_capture, m_session->m_tape, missing.string());
  EXPECT_FALSE(outcome);
  EXPECT_NE(outcome.Message().find(missing.string()), std::string::npos) << outcome.Message();
  // A folder in the file's place cannot be replaced.
  const Outcome onFolder = ExportDebugData(m_session->m_capture, m_session->m_tape, m_dir.string());
  EXPECT_FALSE(onFolder);
  EXPECT_TRUE(std::filesystem::is_directory(m_dir));
}

TEST_F(DebugDataTest, ExportThenImportKeepsBytesAndMarksRecordsUnknown) {
  for (const bool headerCopies : {false, true}) {
    m_session = CreateSession();
    FillCapture(5, headerCopies);
    m_session->m_capture.m_recordState[6] = RecordState::Bad;  // beyond the count: not exported
    const DebugCapture before = m_session->m_capture;
    const auto path = m_dir / "roundtrip.txt";
    ASSERT_TRUE(ExportDebugData(m_session->m_capture, m_session->m_tape, path.string()));
    m_session->m_capture.m_recordBytes[3][7] = 0x99;  // edited after the export
    ASSERT_TRUE(ImportDebugData(m_session->m_capture, path.string()));
    const DebugCapture& after = m_session->m_capture;
    EXPECT_EQ(after.m_recordBytes, before.m_recordBytes);
    for (int r = 1; r <= 5; ++r) EXPECT_EQ(after.m_recordState[r], RecordState::Unknown) << r;
    EXPECT_EQ(after.m_recordState[6], RecordState::Bad);
    EXPECT_EQ(after.m_capturedCount, 5);
    EXPECT_EQ(after.m_recordLocked, before.m_recordLocked);
    EXPECT_EQ(after.m_copyAFilePos, before.m_copyAFilePos);
  }
}

// A file without a record byte (the export of an empty capture, an empty file,
// another kind of text) changes nothing, and the import says so.
TEST_F(DebugDataTest, AnImportThatReadsNothingChangesNothingAndSaysSo) {
  const std::string exported = (m_dir / "empty.txt").string();
  ASSERT_TRUE(ExportDebugData(m_session->m_capture, m_session->m_tape, exported));
  const std::string empty = (m_dir / "nothing.txt").string();
  std::ofstream(empty).flush();
  const std::string prose = (m_dir / "prose.txt").string();
  std::ofstream(prose) << ";a comment\r\nxyz, quiz!\r\n";
  FillCapture(4, true);
  m_session->m_capture.m_capturedCount = 0;
  const DebugCapture before = m_session->m_capture;
  for (const std::string& path : {exported, empty, prose}) {
    const Outcome imported = ImportDebugData(m_session->m_capture, path);
    EXPECT_FALSE(imported.IsOk()) << path;
    EXPECT_EQ(imported.Message(),
              "Nothing was read from \"" + path + "\": it holds no record bytes.");
  }
  EXPECT_EQ(m_session->m_capture.m_recordBytes, before.m_recordBytes);
  EXPECT_EQ(m_session->m_capture.m_recordState, before.m_recordState);
}

TEST_F(DebugDataTest, AFullCaptureOf256RecordsReadsBackWhole) {
  FillCapture(256, true);
  const auto path = m_dir / "full.txt";
  ASSERT_TRUE(ExportDebugData(m_session->m_capture, m_session->m_tape, path.string()));
  DebugCapture& capture = m_session->m_capture;
  const auto bytes = capture.m_recordBytes;
  for (auto& record : capture.m_recordBytes) record.fill(0);
  capture.m_recordState.fill(RecordState::Bad);
  ASSERT_TRUE(ImportDebugData(m_session->m_capture, path.string()));
  EXPECT_EQ(capture.m_recordBytes, bytes);
  EXPECT_EQ(capture.m_recordState[256], RecordState::Unknown);
  EXPECT_EQ(capture.m_recordState[1], RecordState::Unknown);
}

// A missing file, a device that never ends (/dev/zero), a folder and a file too
// large for debug data are refused with the reason, and change nothing.
TEST_F(DebugDataTest, ImportOfWhatIsNoDebugDataIsReportedAndChangesNothing) {
  FillCapture(2, false);
  const DebugCapture before = m_session->m_capture;
  const std::string missing = (m_dir / "missing.txt").string();
  const std::string large = (m_dir / "large.txt").string();
  std::ofstream(large) << std::string(kMaxDebugDataBytes + 1, ';');
  const std::pair<std::string, std::string> cases[] = {
      {missing, "Cannot read \"" + missing + "\": No such file or directory."},
      {"/dev/zero", "Cannot read \"/dev/zero\": it is not a regular file."},
      {m_dir.string(), "Cannot read \"" + m_dir.string() + "\": it is not a regular file."},
      {large, "Cannot read \"" + large +
                  "\": at 1048577 bytes it is too large for debug data (at most 1048576)."},
  };
  for (const auto& [path, message] : cases) {
    const Outcome imported = ImportDebugData(m_session->m_capture, path);
    EXPECT_FALSE(imported.IsOk()) << path;
    EXPECT_EQ(imported.Message(), message);
  }
  EXPECT_EQ(m_session->m_capture.m_recordBytes, before.m_recordBytes);
  EXPECT_EQ(m_session->m_capture.m_recordState, before.m_recordState);
}

// What one import text leaves in the capture: the bytes named, and which
// records became Unknown.
struct ImportCase {
  const char* m_name;
  std::string m_text;
  std::vector<std::array<int, 3>> m_bytes;  // record, byte, value
  std::vector<int> m_unknown;               // records in state Unknown, in order
};

TEST(DebugDataImport, ReadingRules) {
  const std::string full = Hex128(1);  // 01 02 ... 40
  const ImportCase cases[] = {
      {"lower case digits and record line",
       "[record 2]\r\n " + std::string("a1b2") + "\r\n",
       {{2, 1, 0xA1}, {2, 2, 0xB2}},
       {2}},
      {"bare hex lines fill records 1, 2, 3",
       full + "\n" + full + "\n" + Hex128(0x80),
       {{1, 1, 1}, {1, 64, 0x40}, {2, 1, 1}, {3, 1, 0x80}, {3, 64, 0xBF}},
       {1, 2, 3}},
      {"digits run on into the next record",
       full + "EE\r\n",
       {{1, 64, 0x40}, {2, 1, 0xEE}},
       {1, 2}},
      {"a lone digit pairs with the next data line across a record line",
       "[Record 4]\r\n 1\r\n[Record 7]\r\n 2 34\r\n",
       {{4, 1, 0}, {7, 1, 0x12}, {7, 2, 0x34}},
       {7}},
      {"blanks between digit pairs are ignored",
       "[Record 1]\r\n 1 2 3 4\r\n",
       {{1, 1, 0x12}, {1, 2, 0x34}},
       {1}},
      {"a semicolon ends the data of a line",
       "[Record 1]\r\n AB;CD\r\n EF\r\n",
       {{1, 1, 0xAB}, {1, 2, 0xEF}},
       {1}},
      {"comment lines are skipped",
       ";Record copies :3 : 3\r\n;FFFF\r\n[Record 3]\r\n;00\r\n 5A\r\n",
       {{3, 1, 0x5A}},
       {3}},
      {"text after the bracket", "[Record 12] was bad\r\n 77\r\n", {{12, 1, 0x77}}, {12}},
      {"the number ends at its first non-digit", "[Record 9x]\r\n 77\r\n", {{9, 1, 0x77}}, {9}},
      {"only positions 9 to 11 are read", "[Record 1234]\r\n 77\r\n", {{123, 1, 0x77}}, {123}},
      {"CR alone ends a line",
       "[Record 5]\r 66\r[Record 6]\r 67",
       {{5, 1, 0x66}, {6, 1, 0x67}},
       {5, 6}},
      {"record 256 is read", "[Record 256]\n" + full, {{256, 1, 1}, {256, 64, 0x40}}, {256}},
      {"record 257 ends the import", "[Record 2]\n 11\n[Record 257]\n 22\n", {{2, 1, 0x11}}, {2}},
      {"record 0 ends the import", "[Record 2]\n 11\n[Record 0]\n 22\n", {{2, 1, 0x11}}, {2}},
      {"a record line without a number ends the import", "[Record]\n 22\n", {}, {}},
      {"bytes past record 256 are dropped",
       "[Record 256]\n" + full + "FF\n",
       {{256, 64, 0x40}},
       {256}},
      {"letters beyond F are not digits", "[Record 1]\n GHZ1X2\n", {{1, 1, 0x12}}, {1}},
  };
  for (const ImportCase& c : cases) {
    auto session = CreateSession();
    DebugCapture& capture = session->m_capture;
    ReadDebugDataText(capture, c.m_text);
    for (const auto& [r, i, v] : c.m_bytes) {
      EXPECT_EQ(capture.m_recordBytes[r][i], v) << c.m_name << ": record " << r << " byte " << i;
    }
    std::vector<int> unknown;
    for (int r = 0; r <= 256; ++r) {
      if (capture.m_recordState[r] == RecordState::Unknown) unknown.push_back(r);
    }
    EXPECT_EQ(unknown, c.m_unknown) << c.m_name;
    EXPECT_EQ(capture.m_capturedCount, 0) << c.m_name;
  }
}

}  // namespace
}  // namespace tavlin
