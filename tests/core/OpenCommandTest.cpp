// File > Open: which files are recordings, which are FIADs, and what the user
// is told about the rest; any file at all ends in one of them.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>

#include "FiadTestFiles.h"
#include "ScriptedHost.h"
#include "session/OpenCommand.h"
#include "session/Session.h"
#include "synth/SaveWav.h"
#include "tapefile/Csw.h"
#include "tapefile/Tzx.h"

namespace tavlin {
namespace {

using test::Bytes;

void Put16(Bytes& b, uint16_t v) {
  b.push_back(v & 0xFF);
  b.push_back(v >> 8);
}
void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
void PutChunk(Bytes& b, const char* id, const Bytes& body) {
  b.insert(b.end(), id, id + 4);
  Put32(b, static_cast<uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  if (body.size() % 2 == 1) b.push_back(0);
}

struct WavShape {
  uint16_t m_format = 1;
  uint16_t m_channels = 1;
  uint32_t m_rate = kSampleRate;
  uint16_t m_bits = 8;
  uint32_t m_samples = kSampleRate;  // frames: one second
  bool m_dataFirst = false;          // "data" before "fmt "
  bool m_listFirst = false;          // a "LIST" chunk before "fmt "
  bool m_wrongRiffSize = false;
  bool m_extensible = false;  // WAVE_FORMAT_EXTENSIBLE carrying m_format
};

Bytes MakeWav(const WavShape& s) {
  const uint16_t align = static_cast<uint16_t>(s.m_channels * s.m_bits / 8);
  Bytes fmt;
  Put16(fmt, s.m_extensible ? 0xFFFE : s.m_format);
  Put16(fmt, s.m_channels);
  Put32(fmt, s.m_rate);
  Put32(fmt, s.m_rate * align);
  Put16(fmt, align);
  Put16(fmt, s.m_bits);
  if (s.m_extensible) {
    Put16(fmt, 22);
    Put16(fmt, s.m_bits);
    Put32(fmt, 4);  // front centre
    Put16(fmt, s.m_format);
    const uint8_t guidRest[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                  0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    fmt.insert(fmt.end(), guidRest, guidRest + 14);
  }
  Bytes body = {'W', 'A', 'V', 'E'};
  const Bytes data(static_cast<size_t>(s.m_samples) * align, 0x80);
  if (s.m_listFirst) PutChunk(body, "LIST", Bytes{'I', 'N', 'F', 'O', 'x'});
  if (s.m_dataFirst) PutChunk(body, "data", data);
  PutChunk(body, "fmt ", fmt);
  if (!s.m_dataFirst) PutChunk(body, "data", data);
  Bytes file = {'R', 'I', 'F', 'F'};
  Put32(file, s.m_wrongRiffSize ? 98 : static_cast<uint32_t>(body.size()));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

// What a refusal says after what it found: what Tavlin reads.
const std::string kWhatIsRead =
    "\r\n\r\nRecordings may be WAV, AIFF, FLAC, Ogg or MP3, of any sample size and rate, or "
    "TZX and CSW tape files.\r\n"
    "FIAD files must have a valid 128-byte file header or a valid TIFILES header.";

class OpenTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const Bytes& bytes) {
    return m_dir.Write(name, bytes);
  }

  test::TempDir m_dir;
  std::unique_ptr<Session> m_session = CreateSession();
  ScriptedHost m_host;
};

TEST_F(OpenTest, KindOfEveryFile) {
  std::mt19937 random(1234);
  Bytes noise(5000);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
  WavShape sixteen;
  sixteen.m_bits = 16;
  WavShape stereo;
  stereo.m_channels = 2;
  WavShape slow;
  slow.m_rate = 22050;
  WavShape fmtLater;
  fmtLater.m_listFirst = true;
  fmtLater.m_dataFirst = true;
  WavShape wrongSize;
  wrongSize.m_wrongRiffSize = true;
  WavShape extensible;
  extensible.m_extensible = true;
  WavShape floats;
  floats.m_format = 3;
  floats.m_bits = 32;
  WavShape shortWav;
  shortWav.m_samples = 22050;

  struct Case {
    const char* m_name;
    Bytes m_bytes;
    OpenKind m_kind;
    std::string m_reason;
    bool m_native = false;  // a recording read as it is, not converted
  };
  const Case cases[] = {
      {"tape.wav", MakeWav({}), OpenKind::Wav, "", true},
      {"half.wav", MakeWav(shortWav), OpenKind::Wav, "", true},
      {"fmt-later.wav", MakeWav(fmtLater), OpenKind::Wav, "", true},
      {"wrong-size.wav", MakeWav(wrongSize), OpenKind::Wav, "", true},
      {"extensible.wav", MakeWav(extensible), OpenKind::Wav, "", true},
      // Any other recording libsndfile reads is converted.
      {"16bit.wav", MakeWav(sixteen), OpenKind::Wav, ""},
      {"stereo.wav", MakeWav(stereo), OpenKind::Wav, ""},
      {"22050.wav", MakeWav(slow), OpenKind::Wav, ""},
      {"float.wav", MakeWav(floats), OpenKind::Wav, ""},
      {"nofmt.wav", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, OpenKind::Rejected,
       "12 bytes is too short for a FIAD (a 128-byte header and data)"},
      {"empty", Bytes{}, OpenKind::Rejected,
       "0 bytes is too short for a FIAD (a 128-byte header and data)"},
      {"noise", noise, OpenKind::Rejected,  // mt19937 is the same everywhere
       "the header counts 158 sectors (byte 15) where the length gives 19"},
      {"blank-name", test::MakePlainFiad(" GAME", 896, 3, 64), OpenKind::Rejected,
       "the header does not start with a TI file name"},
      {"GAME", test::MakePlainFiad("GAME", 896, 3, 64), OpenKind::Fiad, ""},
      {"game.tfi", test::MakeTifiles(896, 3, 100), OpenKind::Fiad, ""},
      {"bad-sectors", test::MakePlainFiad("GAME", 896, 2, 64), OpenKind::Rejected,
       "the header counts 2 sectors (byte 15) where the length gives 3"},
      {"bad.tfi", test::MakeTifiles(896, 5, 0), OpenKind::Rejected,
       "the TIFILES header counts 5 sectors where the length gives 3; the header counts 0 "
       "sectors (byte 15) where the length gives 3"},
  };
  for (const Case& c : cases) {
    const OpenResult r = TestOpenFile(Write(c.m_name, c.m_bytes));
    EXPECT_EQ(r.m_kind, c.m_kind) << c.m_name;
    EXPECT_EQ(r.m_reason, c.m_reason) << c.m_name;
    EXPECT_EQ(r.m_fileName, c.m_name);
    EXPECT_EQ(r.m_native, c.m_native) << c.m_name;
    // The refusal names the file and says first what it found, then what is read.
    const std::string found = std::string(c.m_name) + " is not a recording (" +
                              r.m_recordingReason + "), as a FIAD " + c.m_reason +
                              ", as a disk image " + std::to_string(c.m_bytes.size()) +
                              " bytes fits no disk geometry, and as a BASIC program text " +
                              r.m_recognition.ReasonOf(kProgramTextFormatName) + ".";
    EXPECT_EQ(r.m_message, c.m_kind == OpenKind::Rejected ? found + kWhatIsRead : "") << c.m_name;
    if (c.m_kind == OpenKind::Rejected) {
      EXPECT_FALSE(r.m_recordingReason.empty()) << c.m_name;
    }
  }
}

TEST_F(OpenTest, WavAndFiadDetails) {
  WavShape shape;
  shape.m_samples = 88200 + 441;
  shape.m_wrongRiffSize = true;
  const OpenResult wav = TestOpenFile(Write("t.wav", MakeWav(shape)));
  ASSERT_EQ(wav.m_kind, OpenKind::Wav);
  EXPECT_EQ(wav.m_sampleRate, 44100);
  EXPECT_EQ(wav.m_bitsPerSample, 8);
  EXPECT_EQ(wav.m_channels, 1);
  EXPECT_DOUBLE_EQ(wav.m_seconds, 2.01);

  struct Case {
    Bytes m_bytes;
    bool m_tifiles;
    std::string m_name;
    int m_records;
    int m_sectors;
    int m_eofOffset;
  };
  // 612 bytes up to the EOF offset: 10 records.
  const Case cases[] = {{test::MakePlainFiad("GAME", 896, 3, 64), false, "GAME", 9, 3, 64},
                        {test::MakeTifiles(896, 3, 100, "HELLO"), true, "HELLO", 10, 3, 100}};
  for (const Case& c : cases) {
    const OpenResult r = TestOpenFile(Write("f", c.m_bytes));
    ASSERT_EQ(r.m_kind, OpenKind::Fiad) << c.m_name;
    ASSERT_EQ(r.m_fiads.size(), 1u);
    const Fiad& fiad = r.m_fiads.front();
    EXPECT_EQ(fiad.m_kind == FiadHeaderKind::Tifiles, c.m_tifiles);
    EXPECT_EQ(fiad.m_name, c.m_name);
    EXPECT_EQ(TapeRecords(fiad), c.m_records);
    EXPECT_EQ(fiad.m_sectors, c.m_sectors);
    EXPECT_EQ(fiad.m_eofOffset, c.m_eofOffset);
    EXPECT_EQ(r.m_format, "FIAD");
  }
}

TEST_F(OpenTest, FilesThatCannotBeOpened) {
  struct Case {
    std::string m_path;
    std::string m_reason;
  };
  const Case cases[] = {{m_dir.Path().string(), "it is a folder"},
                        {m_dir.File("missing.wav"), "No such file or directory"},
                        {"/dev/null", "it is not a regular file"}};
  for (const Case& c : cases) {
    const OpenResult r = TestOpenFile(c.m_path);
    EXPECT_EQ(r.m_kind, OpenKind::Unreadable) << c.m_path;
    EXPECT_EQ(r.m_message, "Error accessing file.\r\n\r\n" +
                               std::filesystem::path(c.m_path).filename().string() + ": " +
                               c.m_reason + ".");
    EXPECT_EQ(r.m_reason, c.m_reason) << c.m_path;
  }
}

// A file of several gigabytes is neither read into memory nor walked whole.
TEST_F(OpenTest, HugeFileIsRejectedWithoutReadingIt) {
  const std::string path = m_dir.File("huge");
  test::WriteAll(path, Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'});
  std::filesystem::resize_file(path, 5'000'000'000ULL);  // sparse: takes no disk space
  const OpenResult r = TestOpenFile(path);
  EXPECT_EQ(r.m_kind, OpenKind::Rejected);
}

TEST_F(OpenTest, OpenWavResetsLogAndOffersToClearCapture) {
  m_session->m_log.Append("old text\r\n");
  const std::string path = Write("rec.wav", MakeWav({}));
  OpenCommand(*m_session, m_host, path);
  EXPECT_EQ(m_session->m_run.m_wavPath, path);
  EXPECT_EQ(m_host.m_shownLog, "** READY **\r\n");
  EXPECT_TRUE(m_host.m_events.empty());  // no capture: no question

  const ScriptedHost::Event question{
      "AskYesNo", "Tavlin - Debug Data", "Do you wish to clear Debug data.", {}};
  m_session->m_capture.m_capturedCount = 5;
  m_host.m_yesNoAnswers = {false, true};
  OpenCommand(*m_session, m_host, path);
  EXPECT_EQ(m_session->m_capture.m_capturedCount, 5);
  OpenCommand(*m_session, m_host, path);
  EXPECT_EQ(m_session->m_capture.m_capturedCount, 0);
  EXPECT_EQ(
      m_host.m_events,
      (std::vector<ScriptedHost::Event>{
          question, question, {"Message", "Tavlin - Options", "Debug Data has been cleared", {}}}));
}

// A TZX or CSW file opens as a recording, as a dropped file or File > Open
// takes it: its image is drawn from its pulses before anything changes, and
// the log says from what; a damaged one is refused with its block.
TEST_F(OpenTest, TapeFilesOpenAsRecordings) {
  TapeModel tape;
  tape.m_files.push_back(TapeFileOf(ProgramFiad("P", Bytes(128, 7))));
  Bytes tzx, csw;
  WriteTzx(tape, {},
           [&tzx](std::span<const uint8_t> b) { tzx.insert(tzx.end(), b.begin(), b.end()); });
  ASSERT_TRUE(WriteTapeCsw(tape, CswOptions{}, [&csw](std::span<const uint8_t> b) {
    csw.insert(csw.end(), b.begin(), b.end());
  }));
  struct Case {
    const char* m_name;
    Bytes m_bytes;
    const char* m_format;
    const char* m_logStart;
  };
  const Case cases[] = {
      {"tape.tzx", tzx, "TZX tape file", "Read from the pulses of a TZX 1.20, "},
      {"tape.csw", csw, "CSW tape file", "Read from the pulses of a CSW 2.0, Z-RLE, 44100 Hz, "},
  };
  for (const Case& c : cases) {
    const std::string path = Write(c.m_name, c.m_bytes);
    const OpenResult opened = OpenCommand(*m_session, m_host, path);
    EXPECT_EQ(opened.m_kind, OpenKind::Wav) << c.m_name;
    EXPECT_EQ(opened.m_format, c.m_format);
    EXPECT_TRUE(opened.m_tapeFile);
    EXPECT_EQ(m_session->m_run.m_wavPath, path);
    ASSERT_NE(m_session->m_run.m_wavImage, nullptr) << c.m_name;
    EXPECT_GT(m_session->m_run.m_wavImage->Length(), kWavHeaderBytes);
    EXPECT_EQ(m_session->m_run.m_wavNote.rfind(c.m_logStart, 0), 0u) << m_session->m_run.m_wavNote;
    EXPECT_NE(m_session->m_log.Text().find(c.m_logStart), std::string::npos);
  }
  Bytes cut(tzx.begin(), tzx.begin() + 21);
  const OpenResult refused = OpenCommand(*m_session, m_host, Write("cut.tzx", cut));
  EXPECT_EQ(refused.m_kind, OpenKind::Rejected);
  EXPECT_NE(refused.m_message.find("cut.tzx cannot be used: block 3 (0x13 pulse sequence) at byte"),
            std::string::npos)
      << refused.m_message;
}

TEST_F(OpenTest, OpenFiadStoresItAndReportsTheRest) {
  const std::string game = Write("GAME.FIAD", test::MakePlainFiad("GAME", 896, 3, 64));
  OpenCommand(*m_session, m_host, game);
  EXPECT_EQ(m_session->m_fiads.m_items, (std::vector<std::string>{"GAME"}));
  EXPECT_EQ(m_session->m_log.Text(), "\r\nFIAD stored as: GAME\r\n\r\n");

  m_host.m_textAnswers = {"GAME2"};
  const OpenResult second = OpenCommand(*m_session, m_host, game);
  ASSERT_EQ(second.m_fiads.size(), 1u);
  EXPECT_EQ(second.m_fiads.front().m_name, "GAME2");
  EXPECT_EQ(second.m_slots, std::vector<int>{2});

  m_host.m_events.clear();
  const std::string junk = Write("junk.wav", Bytes(50, 'x'));
  OpenCommand(*m_session, m_host, junk);
  const int focusBefore = m_host.m_listFocus;
  OpenCommand(*m_session, m_host, m_dir.Path().string());
  EXPECT_EQ(m_host.m_listFocus, focusBefore);  // not after "Error accessing file."
  EXPECT_EQ(
      m_host.m_events,
      (std::vector<ScriptedHost::Event>{
          {"Message",
           "Tavlin - File Error!",
           "junk.wav is not a recording (Format not recognised), as a FIAD 50 bytes is "
           "too short for a FIAD (a 128-byte header and data), as a disk image 50 "
           "bytes fits no disk geometry, and as a BASIC program text its first line does not "
           "begin with a line number." +
               kWhatIsRead,
           {}},
          {"Message",
           "Tavlin - File Error!",
           "Error accessing file.\r\n\r\n" + m_dir.Path().filename().string() + ": it is a folder.",
           {}}}));
  EXPECT_EQ(m_session->m_run.m_wavPath, "");
}

// The recordings of the corpus: the synthesised ones (whose RIFF size field is
// wrong) are read as they are, the 16-bit ones are converted.
TEST_F(OpenTest, CorpusRecordings) {
  const std::filesystem::path corpus = std::filesystem::path(TAVLIN_CORPUS_DIR) / "wav";
  if (!std::filesystem::exists(corpus)) GTEST_SKIP() << "no corpus";
  int seen = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
    if (entry.path().extension() != ".wav") continue;
    ++seen;
    const bool synthesised = entry.path().parent_path().filename() == "sonic2000gr";
    const OpenResult r = TestOpenFile(entry.path().string());
    EXPECT_EQ(r.m_kind, OpenKind::Wav) << entry.path();
    EXPECT_EQ(r.m_native, synthesised) << entry.path();
    if (synthesised) {
      EXPECT_DOUBLE_EQ(r.m_seconds,
                       static_cast<double>(entry.file_size() - kWavHeaderBytes) / kSampleRate);
    }
  }
  EXPECT_GE(seen, 5);
}

}  // namespace
}  // namespace tavlin
