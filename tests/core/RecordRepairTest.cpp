// The repair workbench's core (the bit recognition window's work): locating the bits of a captured
// record in a recording, recognising them again, editing and stepping through them, and the exact
// picture of the view.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "TapeRecording.h"
#include "TempDir.h"
#include "core/Host.h"
#include "debug/DigitGlyphs.h"
#include "debug/RecordRepair.h"
#include "decode/Volume.h"
#include "decode/WavReader.h"
#include "decode/WaveTables.h"
#include "session/Session.h"

namespace tavlin {
namespace {

constexpr int kLeaderCells = 40;
constexpr int kTrailerCells = 8;

std::array<uint8_t, 64> KnownRecord() {
  std::array<uint8_t, 64> bytes{};
  for (int i = 0; i < 64; ++i) bytes[i] = static_cast<uint8_t>((i * 37 + 11) & 0xFF);
  return bytes;
}

// A recording: a 44-byte header, a leader of zero bits, the 512 bits of the
// record, a few zero bits after it, drawn as the WAV writer draws cells.
// Returns where the record's first cell begins.
int64_t Synthesise(WaveTableId table, const std::array<uint8_t, 64>& record,
                   std::vector<uint8_t>& wav) {
  test::TapeBits cells;
  cells.m_bits.assign(kLeaderCells, 0);
  const int64_t start = 44 + int64_t{kLeaderCells} * kCellSamples;
  for (uint8_t byte : record) cells.Byte(byte);
  cells.m_bits.insert(cells.m_bits.end(), kTrailerCells, 0);
  const std::vector<uint8_t> samples = test::Render(cells, table).m_samples;
  wav.assign(44, 0);
  wav.insert(wav.end(), samples.begin(), samples.end());
  return start;
}

class RecordingHost : public Host {
 public:
  void ShowMessage(const std::string& title, const std::string& text) override {
    m_messages.push_back(title + "|" + text);
  }
  std::vector<std::string> m_messages;
};

class BitRecognitionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_session = CreateSession();
    m_recordStart = Synthesise(WaveTableId::Sine, KnownRecord(), m_wav);
    ASSERT_GT(m_recordStart, 44);
  }

  // Opens record `record` on the synthesised recording held in memory.
  void Locate(int record) {
    m_session->m_repair.m_record = record;
    m_session->m_capture.m_copyAFilePos[record] = static_cast<int32_t>(m_recordStart);
    m_reader.OpenMemory(m_wav);
    m_session->m_repair.m_bitPositions.fill(0);
    LocateBits(RepairBenchOf(*m_session), m_reader, 0);
    m_session->m_repair.m_currentBit = 1;
  }

  RecordRepairState& Bits() { return m_session->m_repair; }
  auto& RecordBytes(int record) { return m_session->m_capture.m_recordBytes[record]; }

  std::unique_ptr<Session> m_session;
  std::vector<uint8_t> m_wav;
  int64_t m_recordStart = 0;
  WavReader m_reader;
};

// With every recognition method, and both kinds of cell-end detection, the
// walk finds the start of every bit and the end of the last, one cell apart
// (each within a few samples of where the cell was written),
// and recognising every bit again gives the record back.
TEST_F(BitRecognitionTest, LocatesAndRecognisesEveryBitOfARecord) {
  struct Case {
    RecognitionMethod m_recognition;
    DetectionMethod m_detection;
    WaveTableId m_table;
  };
  const Case cases[] = {
      {RecognitionMethod::Sine, DetectionMethod::WaveMidpoint, WaveTableId::Sine},
      {RecognitionMethod::Natural, DetectionMethod::WaveMidpoint, WaveTableId::Natural},
      {RecognitionMethod::Square, DetectionMethod::WaveMidpoint, WaveTableId::Square},
      {RecognitionMethod::Triangle1, DetectionMethod::WaveMidpoint, WaveTableId::Triangle1},
      {RecognitionMethod::Sine, DetectionMethod::Sine, WaveTableId::Sine},
      {RecognitionMethod::Natural, DetectionMethod::Natural, WaveTableId::Natural},
      {RecognitionMethod::DcOffset, DetectionMethod::WaveMidpoint, WaveTableId::Natural},
  };
  const auto record = KnownRecord();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "recognition " << static_cast<int>(c.m_recognition)
                                      << " detection " << static_cast<int>(c.m_detection));
    m_session = CreateSession();
    m_session->m_settings.m_recognitionMethod = c.m_recognition;
    m_session->m_settings.m_detectionMethod = c.m_detection;
    // The walk uses the detection template as the last conversion left it.
    LoadTemplates(m_session->m_settings, m_session->m_templates);
    ScaleTemplates(m_session->m_settings, m_session->m_templates);
    m_recordStart = Synthesise(c.m_table, record, m_wav);
    Locate(7);
    const auto& positions = Bits().m_bitPositions;
    EXPECT_EQ(positions[1], m_recordStart);
    for (int k = 2; k <= 513; ++k) {
      const int64_t nominal = m_recordStart + 32 * (k - 1);
      ASSERT_NEAR(positions[k], nominal, 6) << "boundary " << k;
    }
    for (int i = 1; i <= 64; ++i) RecordBytes(7)[i] = static_cast<int16_t>(~record[i - 1] & 0xFF);
    ScanAllBits(RepairBenchOf(*m_session), m_reader);
    for (int i = 1; i <= 64; ++i) EXPECT_EQ(RecordBytes(7)[i], record[i - 1]) << "byte " << i;
    EXPECT_EQ(Bits().m_currentBit, 512);
  }
}

TEST_F(BitRecognitionTest, TheWalkStopsAtTheEndOfTheRecording) {
  m_wav.resize(static_cast<size_t>(m_recordStart + 32 * 100 + 5));  // 100 bits and a little
  Locate(1);
  const auto& positions = Bits().m_bitPositions;
  EXPECT_NE(positions[100], 0);
  EXPECT_EQ(positions[102], 0);
  EXPECT_EQ(positions[513], 0);
}

TEST_F(BitRecognitionTest, SetCurrentBitChangesOneBitOfItsByte) {
  struct Case {
    int m_bit;
    int m_value;
    int m_before;
    int m_byte;
    int m_after;
  };
  const Case cases[] = {
      {1, 1, 0x00, 1, 0x80},    {1, 0, 0xFF, 1, 0x7F},    {8, 1, 0x00, 1, 0x01},
      {9, 1, 0x00, 2, 0x80},    {12, 0, 0xFF, 2, 0xEF},   {512, 1, 0x00, 64, 0x01},
      {505, 0, 0x80, 64, 0x00}, {100, 1, 0x10, 13, 0x10},  // already set
  };
  for (const Case& c : cases) {
    m_session = CreateSession();
    Bits().m_record = 5;
    Bits().m_currentBit = c.m_bit;
    RecordBytes(5)[c.m_byte] = static_cast<int16_t>(c.m_before);
    SetCurrentBit(RepairBenchOf(*m_session), c.m_value);
    EXPECT_EQ(RecordBytes(5)[c.m_byte], c.m_after) << "bit " << c.m_bit;
    int others = 0;
    for (int i = 1; i <= 64; ++i) others += i == c.m_byte ? 0 : RecordBytes(5)[i];
    EXPECT_EQ(others, 0) << "bit " << c.m_bit;
  }
}

// The copies of byte 5 of record 2 differ in the last conversion's stream.
TEST_F(BitRecognitionTest, StepsThroughBitsAndBytes) {
  enum Action { PreviousByte, NextByte, NextInconsistent, ScanStep };
  struct Case {
    Action m_action;
    int m_from;
    int m_to;
    bool m_copiesDiffer;
  };
  const Case cases[] = {
      {PreviousByte, 16, 1, true},
      {PreviousByte, 9, 1, true},
      {PreviousByte, 8, 8, true},
      {PreviousByte, 1, 1, true},
      {PreviousByte, 512, 497, true},
      {NextByte, 8, 9, true},
      {NextByte, 1, 9, true},
      {NextByte, 503, 505, true},
      {NextByte, 504, 504, true},
      {NextByte, 512, 512, true},
      {NextInconsistent, 1, 33, true},
      {NextInconsistent, 36, 33, true},  // the current byte
      {NextInconsistent, 41, 41, true},  // none after it
      {NextInconsistent, 1, 1, false},   // both copies all zero, as after a listing
      {NextInconsistent, 504, 504, true},
      {ScanStep, 1, 2, true},
      {ScanStep, 511, 512, true},
      {ScanStep, 512, 512, true},
  };
  for (const Case& c : cases) {
    m_session = CreateSession();
    Locate(2);
    if (c.m_copiesDiffer) m_session->m_tape.m_byteStream[StreamDataIndex(2, TapeCopy::A, 5)] = 0x42;
    Bits().m_currentBit = c.m_from;
    switch (c.m_action) {
      case PreviousByte:
        GoToPreviousByte(RepairBenchOf(*m_session), m_reader);
        break;
      case NextByte:
        GoToNextByte(RepairBenchOf(*m_session), m_reader);
        break;
      case NextInconsistent:
        GoToNextInconsistentByte(RepairBenchOf(*m_session), m_reader);
        break;
      case ScanStep:
        ScanBitAndStep(RepairBenchOf(*m_session), m_reader);
        break;
    }
    EXPECT_EQ(Bits().m_currentBit, c.m_to) << "action " << c.m_action << " from " << c.m_from;
  }
}

TEST_F(BitRecognitionTest, MovingABoundaryWithoutFindEndChangesOnlyThatOne) {
  Locate(1);
  const auto before = Bits().m_bitPositions;
  Bits().m_currentBit = 20;
  MoveBitStart(RepairBenchOf(*m_session), m_reader, -1, false);
  MoveBitStart(RepairBenchOf(*m_session), m_reader, -1, false);
  auto expected = before;
  expected[20] -= 2;
  EXPECT_EQ(Bits().m_bitPositions, expected);
  MoveBitStart(RepairBenchOf(*m_session), m_reader, +1, false);
  expected[20] += 1;
  EXPECT_EQ(Bits().m_bitPositions, expected);
}

TEST_F(BitRecognitionTest, FindEndLocatesTheLaterBoundariesAgain) {
  Locate(1);
  const auto before = Bits().m_bitPositions;
  Bits().m_currentBit = 20;
  Bits().m_bitPositions[30] = 5;  // a boundary spoiled by hand
  MoveBitStart(RepairBenchOf(*m_session), m_reader, +1, true);
  EXPECT_EQ(Bits().m_bitPositions[20], before[20] + 1);
  for (int k = 1; k < 20; ++k) EXPECT_EQ(Bits().m_bitPositions[k], before[k]) << k;
  for (int k = 21; k <= 513; ++k) EXPECT_NEAR(Bits().m_bitPositions[k], before[k], 2) << k;
  EXPECT_EQ(Bits().m_currentBit, 20);
}

// A bit that runs backwards, is empty, or is longer than the sample window is
// left as it is by Scan.
TEST_F(BitRecognitionTest, ScanLeavesBitsOfImpossibleLengthAlone) {
  for (const int length : {-5, 0, 65, 400}) {
    m_session = CreateSession();
    Locate(3);
    Bits().m_currentBit = 10;
    Bits().m_bitPositions[11] = Bits().m_bitPositions[10] + length;
    RecordBytes(3)[2] = 0x5A;
    const auto window = m_session->m_decoder.m_sampleWindow;
    ScanCurrentBit(RepairBenchOf(*m_session), m_reader);
    EXPECT_EQ(RecordBytes(3)[2], 0x5A) << length;
    EXPECT_EQ(m_session->m_decoder.m_sampleWindow, window) << length;
  }
}

TEST_F(BitRecognitionTest, OpeningReadsTheLoadedRecording) {
  const test::TempDir temp;
  const std::filesystem::path& dir = temp.Path();
  const auto path = dir / "tape.wav";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(m_wav.data()),
             static_cast<std::streamsize>(m_wav.size()));

  struct Case {
    std::string m_wavPath;
    int32_t m_copyA;
    bool m_opens;
  };
  const Case cases[] = {
      {path.string(), static_cast<int32_t>(m_recordStart), true},
      {path.string(), 0, true},  // never seen: walked from the start of the file
      {(dir / "gone.wav").string(), static_cast<int32_t>(m_recordStart), false},
      {"", 0, false},
  };
  for (const Case& c : cases) {
    m_session = CreateSession();
    RecordingHost host;
    WavReader wav;
    m_session->m_run.m_wavPath = c.m_wavPath;
    m_session->m_capture.m_copyAFilePos[4] = c.m_copyA;
    m_session->m_capture.m_recordState[4] = RecordState::Ok;
    Bits().m_bitPositions.fill(77);
    Bits().m_currentBit = 40;
    EXPECT_EQ(
        OpenBitRecognition(RepairBenchOf(*m_session), host, wav, m_session->m_run.Recording(), 4),
        c.m_opens)
        << c.m_wavPath;
    EXPECT_EQ(m_session->m_capture.m_recordState[4], RecordState::Unknown);
    EXPECT_EQ(Bits().m_bitPositions[1], c.m_opens ? c.m_copyA : 0);
    if (c.m_opens) {
      EXPECT_TRUE(host.m_messages.empty());
      EXPECT_EQ(Bits().m_currentBit, 1);
      EXPECT_GT(Bits().m_bitPositions[513], Bits().m_bitPositions[512]);
      EXPECT_EQ(Bits().m_positionText, "Rec:4  Bit:1  Byte:1  Val:00");
    } else {
      // The file and why it cannot be read.
      const std::string name = std::filesystem::path(c.m_wavPath).filename().string();
      EXPECT_EQ(host.m_messages,
                std::vector<std::string>{"File Error|Error accessing file.\r\n\r\n" +
                                         (name.empty() ? std::string() : name + ": ") +
                                         "No such file or directory."});
      EXPECT_EQ(Bits().m_bitPositions[513], 0);
    }
  }
}

TEST_F(BitRecognitionTest, TextsShowTheCurrentBitAndBothCopies) {
  Locate(3);
  RecordBytes(3)[2] = 0xA5;
  m_session->m_tape.m_byteStream[StreamDataIndex(3, TapeCopy::A, 2)] = 0x0C;
  m_session->m_tape.m_byteStream[StreamDataIndex(3, TapeCopy::B, 2)] = 0xF0;
  struct Case {
    int m_bit;
    const char* m_position;
    const char* m_copies;
  };
  const Case cases[] = {
      {9, "Rec:3  Bit:9  Byte:2  Val:A5", "Copies:0C , F0"},
      {16, "Rec:3  Bit:16  Byte:2  Val:A5", "Copies:0C , F0"},
      {512, "Rec:3  Bit:512  Byte:64  Val:00", "Copies:00 , 00"},
  };
  for (const Case& c : cases) {
    GoToBit(RepairBenchOf(*m_session), m_reader, c.m_bit);
    EXPECT_EQ(Bits().m_positionText, c.m_position);
    EXPECT_EQ(Bits().m_copiesText, c.m_copies);
  }
}

// The view drawn again here from its rules, layer by layer, compared pixel
// for pixel with the one the workbench draws.
BitViewImage ReferenceView(const Session& session, const std::vector<uint8_t>& wav) {
  const RecordRepairState& bits = session.m_repair;
  const auto& pos = bits.m_bitPositions;
  const int current = bits.m_currentBit;
  const Rgb grey{50, 50, 50};
  BitViewImage view;
  view.Fill({0, 0, 0});
  const int64_t d1 = pos[current] - pos[1];
  if (d1 < 170) view.FillBox(0, 0, static_cast<int>(170 - d1), 256, grey);
  const int64_t d2 = pos[513] - pos[current];
  if (d2 < 170) view.FillBox(static_cast<int>(d2 + 170), 0, static_cast<int>(206 - d2), 256, grey);
  view.Line(0, 128, 387, 128, {0, 255, 0});
  view.Line(0, session.m_settings.m_dcOffset, 387, session.m_settings.m_dcOffset, {255, 255, 0});
  std::multimap<int64_t, int> boundaryAt;  // offset -> bit
  for (int k = 1; k <= 513; ++k) boundaryAt.emplace(pos[k], k);
  auto sampleAt = [&](int64_t o) {
    return o >= 0 && o < static_cast<int64_t>(wav.size()) ? wav[static_cast<size_t>(o)] : 128;
  };
  for (int x = 1; x <= 376; ++x) {
    const int64_t o = pos[current] - 170 + x;
    const auto [first, last] = boundaryAt.equal_range(o);
    for (auto it = first; it != last; ++it) {
      const int k = it->second;
      const bool byteStart = k % 8 == 1;
      const Rgb colour = byteStart ? Rgb{100, 75, 50} : Rgb{30, 70, 30};
      for (int y = 0; y <= 254; ++y) view.Point(x, y, colour);
      if (byteStart && x < 376) {
        for (int y = 0; y <= 254; ++y) view.Point(x + 1, y, colour);
      }
      if (k <= 512 && x < 360) {
        const int byte = session.m_capture.m_recordBytes[bits.m_record][(k - 1) / 8 + 1];
        const int bit = (byte >> (7 - (k - 1) % 8)) & 1;
        DrawDigit(view, x + 8, 226, bit, {200, 200, 30});
      }
    }
    const int s = sampleAt(o);
    if (x == 1) {
      view.Point(1, s, {255, 255, 255});
    } else {
      view.Line(x - 1, sampleAt(o - 1), x, s, {255, 255, 255});
    }
    if (o == pos[current] || o == pos[current + 1]) {
      for (int y = 0; y <= 254; ++y) view.Point(x, y, {120, 255, 120});
    }
  }
  return view;
}

TEST_F(BitRecognitionTest, TheViewIsDrawnExactlyByItsRules) {
  const auto record = KnownRecord();
  struct Case {
    int m_bit;
    int m_dcOffset;
  };
  // The first bit (grey before the record), one in the middle, the last
  // (grey after it), and a DC level line away from the centre.
  const Case cases[] = {{1, 128}, {9, 128}, {200, 140}, {505, 128}, {512, 100}};
  for (const Case& c : cases) {
    m_session = CreateSession();
    m_session->m_settings.m_dcOffset = static_cast<int16_t>(c.m_dcOffset);
    Locate(6);
    for (int i = 1; i <= 64; ++i) RecordBytes(6)[i] = record[i - 1];
    Bits().m_currentBit = c.m_bit;
    DrawBitView(RepairBenchOf(*m_session), m_reader);
    const BitViewImage expected = ReferenceView(*m_session, m_wav);
    int differing = 0;
    for (int y = 0; y < 256; ++y) {
      for (int x = 0; x < 376; ++x)
        differing += Bits().m_view.At(x, y) == expected.At(x, y) ? 0 : 1;
    }
    EXPECT_EQ(differing, 0) << "bit " << c.m_bit;
  }
}

// Columns whose offsets lie before the start or past the end of the recording
// show the centre line. Here the recording holds nothing but the record.
TEST_F(BitRecognitionTest, ColumnsOutsideTheRecordingShowTheCentreLine) {
  test::TapeBits cells;
  for (uint8_t byte : KnownRecord()) cells.Byte(byte);
  m_wav = test::Render(cells, WaveTableId::Sine).m_samples;
  m_recordStart = 0;  // copy A never seen: walked from the start
  for (const int bit : {1, 512}) {
    Locate(6);
    Bits().m_currentBit = bit;
    DrawBitView(RepairBenchOf(*m_session), m_reader);
    const BitViewImage expected = ReferenceView(*m_session, m_wav);
    int differing = 0;
    for (int y = 0; y < 256; ++y) {
      for (int x = 0; x < 376; ++x)
        differing += Bits().m_view.At(x, y) == expected.At(x, y) ? 0 : 1;
    }
    EXPECT_EQ(differing, 0) << "bit " << bit;
    const int outside = bit == 1 ? 100 : 375;  // before the first sample, after the last
    EXPECT_EQ(Bits().m_view.At(outside, 128), (Rgb{255, 255, 255})) << "bit " << bit;
    EXPECT_EQ(Bits().m_view.At(outside, 127), (Rgb{50, 50, 50})) << "bit " << bit;
  }
}

TEST_F(BitRecognitionTest, ThePixelsOfOneViewByHand) {
  const auto record = KnownRecord();
  // A few pixels checked by hand at bit 3, a zero in byte 1 (0x0B): the
  // current bit's edges, the grey before the record, the double line where
  // byte 1 starts, the top of the digit's ring.
  m_session = CreateSession();
  Locate(6);
  for (int i = 1; i <= 64; ++i) RecordBytes(6)[i] = record[i - 1];
  GoToBit(RepairBenchOf(*m_session), m_reader, 3);
  const BitViewImage& view = Bits().m_view;
  const int length = Bits().m_bitPositions[4] - Bits().m_bitPositions[3];
  const int toFirst = Bits().m_bitPositions[3] - Bits().m_bitPositions[1];
  ASSERT_LT(toFirst, 170);
  EXPECT_EQ(view.At(170, 3), (Rgb{120, 255, 120}));
  EXPECT_EQ(view.At(170 + length, 250), (Rgb{120, 255, 120}));
  EXPECT_EQ(view.At(170 - toFirst - 1, 5), (Rgb{50, 50, 50}));
  EXPECT_EQ(view.At(170 - toFirst, 5), (Rgb{100, 75, 50}));
  EXPECT_EQ(view.At(170 - toFirst + 1, 5), (Rgb{100, 75, 50}));
  EXPECT_EQ(view.At(170, 255), (Rgb{0, 0, 0}));
  EXPECT_EQ(view.At(170 + 8 + 1, 226 + 2), (Rgb{200, 200, 30}));
  EXPECT_EQ(view.At(170 + 8, 226 + 2), (Rgb{0, 0, 0}));
  EXPECT_EQ(Bits().m_positionText, "Rec:6  Bit:3  Byte:1  Val:0B");
}

}  // namespace
}  // namespace tavlin
