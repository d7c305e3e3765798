// The volume measurement, the template scaling, the buffered WAV reader and
// the "data" tag search.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <span>

#include "FiadTestFiles.h"
#include "ScriptedHost.h"
#include "TapeRecording.h"
#include "TempDir.h"
#include "decode/Volume.h"

namespace tavlin::test {
namespace {

constexpr int64_t kDataStart = 47;  // a standard header: the first sample read is at 46

struct Measured {
  float m_upper;
  float m_lower;
  std::vector<ScriptedHost::Event> m_events;
  std::vector<int> m_progress;
};

Measured Measure(const std::vector<uint8_t>& file, TuningSettings settings = {}) {
  auto session = CreateSession();
  session->m_settings = settings;
  ScriptedHost host;
  WavReader wav;
  wav.OpenMemory(file);
  MeasureVolume(session->m_settings, host, wav, kDataStart);
  return {session->m_settings.m_volumeUpper, session->m_settings.m_volumeLower, host.m_events,
          host.m_progressValues};
}

// Every 100th byte alternates between 218 and 38, so each group of 50
// readings catches both: the levels are 90 / 96 and -90 / 96.
std::vector<uint8_t> SquareFile(size_t length) {
  std::vector<uint8_t> file(length);
  for (size_t i = 0; i < length; ++i) file[i] = (i / 100) % 2 ? 38 : 218;
  return file;
}

TEST(MeasureVolume, MeanGroupExtremesOverNinetySix) {
  const Measured m = Measure(SquareFile(200000));
  EXPECT_FLOAT_EQ(m.m_upper, 0.9375f);
  EXPECT_FLOAT_EQ(m.m_lower, -0.9375f);
  const std::vector<ScriptedHost::Event> window = {{"ProgressOpen", "Auto Volume", "", ""},
                                                   {"ProgressClose", "", "", ""}};
  EXPECT_EQ(m.m_events, window);
  EXPECT_EQ(m.m_progress, std::vector<int>{1});
}

TEST(MeasureVolume, SilenceMeasuresZeroAndFlattensTheTemplates) {
  const Measured m = Measure(std::vector<uint8_t>(200000, 128));
  EXPECT_EQ(m.m_upper, 0.0f);
  EXPECT_EQ(m.m_lower, 0.0f);
  TuningSettings settings;
  settings.m_volumeUpper = m.m_upper;
  settings.m_volumeLower = m.m_lower;
  Templates t;
  LoadTemplates(settings, t);
  ScaleTemplates(settings, t);
  for (int row = 1; row <= 4; ++row) {
    for (int i = 1; i <= 32; ++i) EXPECT_EQ(t.m_recognition[row][i], 128);
  }
  for (int i = 1; i <= 32; ++i) EXPECT_EQ(t.m_detection[i], 128);
}

// The readings stop 1000 bytes before the end: a recording too short for one
// group of 50 keeps the levels it had.
TEST(MeasureVolume, TooShortForAGroupKeepsTheLevels) {
  TuningSettings settings;
  settings.m_volumeUpper = 1.25f;
  settings.m_volumeLower = -0.5f;
  // Readings at 1046, 1146, ... up to length - 1000: 49 of them.
  const Measured m = Measure(SquareFile(1046 + 48 * 100 + 1000), settings);
  EXPECT_EQ(m.m_upper, 1.25f);
  EXPECT_EQ(m.m_lower, -0.5f);
  const Measured fifty = Measure(SquareFile(1046 + 49 * 100 + 1000), settings);
  EXPECT_FLOAT_EQ(fifty.m_upper, 0.9375f);
}

TEST(MeasureVolume, OnlyForAutoVolumeWithATemplateMethod) {
  struct Case {
    bool m_auto;
    RecognitionMethod m_method;
  };
  for (const Case& c :
       {Case{false, RecognitionMethod::Sine}, Case{true, RecognitionMethod::DcOffset}}) {
    TuningSettings settings;
    settings.m_autoVolume = c.m_auto;
    settings.m_recognitionMethod = c.m_method;
    const Measured m = Measure(SquareFile(200000), settings);
    EXPECT_EQ(m.m_upper, 0.9f);
    EXPECT_EQ(m.m_lower, -0.9f);
    EXPECT_TRUE(m.m_events.empty());
  }
}

// The bar moves once per 1000 groups (5,000,000 bytes), to the reading
// offset's share of the file.
TEST(MeasureVolume, ProgressMovesEveryThousandGroups) {
  const Measured m = Measure(SquareFile(10000000));
  // The 50,000th reading is at 1046 + 49,999 x 100 = 5,000,946: 50 %.
  EXPECT_EQ(m.m_progress, (std::vector<int>{1, 50}));
}

// A run that goes in steps measures in pieces: each ends at a move of the bar,
// and the last sets the levels and closes the window.
TEST(MeasureVolume, InPiecesEachEndsAtAMoveOfTheBar) {
  const std::vector<uint8_t> file = SquareFile(10000000);
  TuningSettings settings;
  ScriptedHost host;
  WavReader wav;
  wav.OpenMemory(file);
  VolumeMeasurement measurement(settings, host, wav, kDataStart);
  EXPECT_EQ(host.m_progressValues, std::vector<int>{1});
  EXPECT_TRUE(measurement.Step());
  EXPECT_EQ(host.m_progressValues, (std::vector<int>{1, 50}));
  EXPECT_FALSE(measurement.Done());
  EXPECT_EQ(settings.m_volumeUpper, TuningSettings{}.m_volumeUpper);  // not yet
  EXPECT_FALSE(measurement.Step());
  EXPECT_TRUE(measurement.Done());
  EXPECT_FALSE(measurement.Step());
  const Measured whole = Measure(file);
  EXPECT_EQ(settings.m_volumeUpper, whole.m_upper);
  EXPECT_EQ(settings.m_volumeLower, whole.m_lower);
  EXPECT_EQ(host.m_events, whole.m_events);
  EXPECT_EQ(host.m_progressValues, whole.m_progress);
}

TEST(ScaleTemplates, DefaultLevelsScaleAboutTheCentre) {
  struct Case {
    int16_t m_in;
    int16_t m_out;
  };
  const Case cases[] = {{218, 209}, {136, 135}, {128, 128}, {127, 128},
                        {119, 121}, {38, 48},   {37, 47}};
  TuningSettings settings;
  Templates t;
  for (size_t i = 0; i < std::size(cases); ++i) {
    t.m_detection[i + 1] = cases[i].m_in;
    t.m_recognition[4][i + 1] = cases[i].m_in;
  }
  ScaleTemplates(settings, t);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(t.m_detection[i + 1], cases[i].m_out) << cases[i].m_in;
    EXPECT_EQ(t.m_recognition[4][i + 1], cases[i].m_out) << cases[i].m_in;
  }
  EXPECT_EQ(t.m_detection[33], 0);  // entries beyond 32 are not touched

  settings.m_recognitionMethod = RecognitionMethod::DcOffset;  // no scaling for "DC Offset"
  Templates natural;
  LoadTemplates(settings, natural);
  const Templates before = natural;
  ScaleTemplates(settings, natural);
  EXPECT_EQ(natural.m_recognition, before.m_recognition);
}

// --- The reader --------------------------------------------------------

class WavReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_bytes.resize(300000);
    for (size_t i = 0; i < m_bytes.size(); ++i) m_bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
    m_path = m_dir.Write("reader.bin", m_bytes);
  }

  test::TempDir m_dir;  // a folder of this test's own
  std::vector<uint8_t> m_bytes;
  std::string m_path;
};

// A file longer than the buffer reads as memory does, through seeks back
// within and beyond the buffer, forward, and past the end.
TEST_F(WavReaderTest, FileReadsLikeMemoryThroughSeeks) {
  WavReader file;
  ASSERT_TRUE(file.Open(m_path));
  WavReader memory;
  memory.OpenMemory(m_bytes);
  const int64_t seeks[] = {0, 200000, 199000, 100000, 131071, 131072, 299990, 5};
  for (WavReader* reader : {&file, &memory}) {
    EXPECT_EQ(reader->Length(), 300000);
    for (int64_t at : seeks) {
      reader->Seek(at);
      for (int i = 0; i < 20 && !reader->AtEnd(); ++i) {
        ASSERT_EQ(reader->Position(), at + i);
        ASSERT_EQ(reader->ReadByte(), m_bytes[at + i]) << at + i;
      }
    }
    reader->Seek(400000);  // kept, as a file's position would be
    EXPECT_TRUE(reader->AtEnd());
    EXPECT_EQ(reader->Position(), 400000);
    EXPECT_EQ(reader->ByteAt(5), m_bytes[5]);  // and back
    EXPECT_EQ(reader->ByteAt(-1), -1);
    EXPECT_EQ(reader->ByteAt(300000), -1);
    EXPECT_EQ(reader->ByteAt(299999), m_bytes[299999]);
  }
  int64_t sum = 0;
  file.Seek(0);
  while (!file.AtEnd()) sum += file.ReadByte();
  int64_t expected = 0;
  for (uint8_t b : m_bytes) expected += b;
  EXPECT_EQ(sum, expected);
}

// Stretches of bytes straight from the buffer, of every length up to where
// the buffer ends, give the file byte for byte, from a file as from memory,
// mixed with single bytes and seeks back.
TEST_F(WavReaderTest, StretchesReadLikeSingleBytes) {
  WavReader file;
  ASSERT_TRUE(file.Open(m_path));
  WavReader memory;
  memory.OpenMemory(m_bytes);
  for (WavReader* reader : {&file, &memory}) {
    std::vector<uint8_t> read;
    int64_t most = 0;
    bool seekedBack = false;
    while (!reader->AtEnd()) {
      const int64_t at = reader->Position();
      most = (most * 37 + 11) % 70001;  // 0 .. 70000, in no order
      const std::span<const uint8_t> ahead = reader->Ahead(most);
      ASSERT_LE(static_cast<int64_t>(ahead.size()), most);
      EXPECT_EQ(reader->Position(), at);  // Ahead alone does not move
      ASSERT_TRUE(std::equal(ahead.begin(), ahead.end(), m_bytes.begin() + at)) << at;
      // Use part of the stretch, then take one byte on its own.
      const int64_t used = static_cast<int64_t>(ahead.size()) / 2;
      ASSERT_EQ(static_cast<int64_t>(read.size()), at);
      read.insert(read.end(), ahead.begin(), ahead.begin() + used);
      reader->Skip(used);
      ASSERT_EQ(reader->Position(), at + used);
      if (!reader->AtEnd()) read.push_back(reader->ReadByte());
      if (!seekedBack && reader->Position() > 200000) {
        reader->Seek(1000);  // far back: the file's buffer is loaded again
        read.resize(1000);
        seekedBack = true;
      }
    }
    EXPECT_TRUE(seekedBack);
    EXPECT_TRUE(reader->Ahead(100).empty());
    EXPECT_TRUE(read == m_bytes);
  }
  // A file's stretch ends where its buffer ends; the next one loads it anew.
  file.Seek(0);
  (void)file.ReadByte();
  const size_t rest = file.Ahead(1 << 20).size();
  EXPECT_EQ(rest, static_cast<size_t>(WavReader::kBufferBytes - 1));
  file.Skip(static_cast<int64_t>(rest));
  EXPECT_EQ(file.Ahead(1 << 20).size(), static_cast<size_t>(WavReader::kBufferBytes));
  EXPECT_EQ(file.Position(), WavReader::kBufferBytes);
}

// A file that is cut short while it is read ends where it could not be read
// on: no stretch beyond it, the reader is at its end, and it says so.
TEST_F(WavReaderTest, AFileCutShortEndsWhereTheReadFails) {
  WavReader reader;
  ASSERT_TRUE(reader.Open(m_path));
  std::filesystem::resize_file(m_path, 150000);
  reader.Seek(140000);
  const std::span<const uint8_t> ahead = reader.Ahead(1 << 20);
  EXPECT_EQ(ahead.size(), 10000u);
  reader.Skip(static_cast<int64_t>(ahead.size()));
  EXPECT_TRUE(reader.Ahead(1 << 20).empty());
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(reader.Length(), 150000);
  EXPECT_EQ(reader.Error(), "the file ends at byte 150000 of 300000 (cut short while it was read)");
}

TEST_F(WavReaderTest, MissingFileDoesNotOpen) {
  WavReader reader;
  EXPECT_FALSE(reader.Open(m_path + ".missing"));
  EXPECT_FALSE(reader.IsOpen());
}

// --- The "data" tag ----------------------------------------------------

TEST(FindDataStart, TagPositionPlusTen) {
  struct Case {
    const char* m_name;
    int64_t m_tagOffset;  // -1: no tag
    size_t m_length;
    int64_t m_dataStart;
  };
  const Case cases[] = {
      {"standard header", 36, 5000, 47},
      {"no tag: reading starts at offset 45", -1, 5000, 46},
      {"another chunk first", 100, 5000, 111},
      {"last place looked at", 999, 5000, 1010},
      {"beyond where the run looks", 1000, 5000, 46},
      {"file shorter than a header", -1, 20, 46},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file(c.m_length, 'x');
    if (c.m_tagOffset >= 0) std::copy_n("data", 4, file.begin() + c.m_tagOffset);
    WavReader wav;
    wav.OpenMemory(file);
    EXPECT_EQ(FindDataStart(wav), c.m_dataStart) << c.m_name;
  }
}

}  // namespace
}  // namespace tavlin::test
