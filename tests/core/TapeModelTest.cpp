// The tape model: the cells and pulses of a file against the layout the
// computer writes, files one after another with silence between them, the
// count and leader as given, the clock that places edges at any rate, and a
// tape of several files that comes back from Start and from Recover in order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "FiadTestFiles.h"
#include "TapeRecording.h"
#include "audio/SampleSource.h"
#include "recover/Recover.h"
#include "synth/SaveWav.h"
#include "tape/TapePulses.h"

namespace tavlin::test {
namespace {

// Every cell of a tape, read `chunk` cells at a time.
std::vector<TapeCell> AllCells(const TapeModel& tape, size_t chunk) {
  TapeCellStream stream(tape);
  EXPECT_EQ(stream.Length(), tape.Cells());
  std::vector<TapeCell> cells;
  std::vector<TapeCell> piece(chunk);
  while (const size_t n = stream.Read(piece)) {
    cells.insert(cells.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_EQ(stream.Position(), static_cast<int64_t>(cells.size()));
  }
  EXPECT_EQ(stream.Read(piece), 0u);  // and it stays over
  return cells;
}

std::vector<TapePulse> AllPulses(TapeCellSource& cells, size_t chunk) {
  TapePulseStream stream(cells);
  std::vector<TapePulse> pulses;
  std::vector<TapePulse> piece(chunk);
  while (const size_t n = stream.Read(piece)) {
    pulses.insert(pulses.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(n));
  }
  return pulses;
}

// The cells of bytes, most significant bit first.
void AddBytes(std::vector<TapeCell>& cells, std::initializer_list<int> bytes, int times = 1) {
  for (int t = 0; t < times; ++t) {
    for (int byte : bytes) {
      for (int bit = 7; bit >= 0; --bit) {
        cells.push_back((byte >> bit) & 1 ? TapeCell::One : TapeCell::Zero);
      }
    }
  }
}

// Two records whose bytes use every bit position: record 1 is 0x80 + k, its
// sum 0x27E0; record 2 counts down from 255 in steps of 4, its sum 0x2040.
TapeFile SmallFile() {
  TapeFile file;
  for (int k = 0; k < 64; ++k) file.m_data.push_back(static_cast<uint8_t>(0x80 + k));
  for (int k = 0; k < 64; ++k) file.m_data.push_back(static_cast<uint8_t>(255 - 4 * k));
  return file;
}

TEST(TapeModel, CellsOfAFileFollowTheLayout) {
  TapeModel tape;
  tape.m_files.push_back(SmallFile());
  std::vector<TapeCell> expected;
  AddBytes(expected, {0x00}, 768);   // the leader
  AddBytes(expected, {0xFF, 2, 2});  // the data mark, the count twice
  for (int r = 0; r < 2; ++r) {
    for (int copy = 0; copy < 2; ++copy) {
      AddBytes(expected, {0x00}, 8);  // the gap
      AddBytes(expected, {0xFF});     // the data mark
      for (int k = 0; k < 64; ++k) AddBytes(expected, {tape.m_files[0].m_data[r * 64 + k]});
      AddBytes(expected, {r == 0 ? 0xE0 : 0x40});  // the checksum
    }
  }
  ASSERT_EQ(expected.size(), 6168u + 2 * 1184u);
  EXPECT_EQ(tape.Cells(), static_cast<int64_t>(expected.size()));
  for (size_t chunk : {1, 3, 8, 1000, 100000}) {
    SCOPED_TRACE(chunk);
    EXPECT_EQ(AllCells(tape, chunk), expected);
  }
  // The layout's positions point at the parts they name.
  const std::vector<TapeCell> cells = AllCells(tape, 4096);
  const auto byteAt = [&cells](int64_t cell) {
    int value = 0;
    for (int64_t i = cell; i < cell + 8; ++i) value = value * 2 + (cells.at(i) == TapeCell::One);
    return value;
  };
  EXPECT_EQ(byteAt(TapeMarkCell()), 0xFF);
  EXPECT_EQ(byteAt(TapeCountCell()), 2);
  EXPECT_EQ(byteAt(TapeCountCell() + 8), 2);
  for (int r = 1; r <= 2; ++r) {
    for (TapeCopy copy : {TapeCopy::A, TapeCopy::B}) {
      EXPECT_EQ(byteAt(TapeCopyCell(r, copy)), 0);
      EXPECT_EQ(byteAt(TapeCopyMarkCell(r, copy) - 8), 0);  // the gap's last byte
      EXPECT_EQ(byteAt(TapeCopyMarkCell(r, copy)), 0xFF);
      EXPECT_EQ(byteAt(TapeDataCell(r, copy, 1)), r == 1 ? 0x80 : 255);
      EXPECT_EQ(byteAt(TapeDataCell(r, copy, 64)), r == 1 ? 0xBF : 3);
      EXPECT_EQ(byteAt(TapeChecksumCell(r, copy)), r == 1 ? 0xE0 : 0x40);
    }
  }
  EXPECT_EQ(TapeFileCells(2), tape.Cells());
}

// A zero is one pulse over the whole cell, a one two pulses of half a cell;
// levels alternate from above the centre line, and silence is one pulse on
// the centre line after which the level goes on.
TEST(TapeModel, PulsesOfCells) {
  using C = TapeCell;
  struct Row {
    const char* m_what;
    std::vector<TapeCell> m_cells;
    std::vector<TapePulse> m_pulses;
  };
  const Row rows[] = {
      {"nothing", {}, {}},
      {"zeros", {C::Zero, C::Zero, C::Zero}, {{+1, 2}, {-1, 2}, {+1, 2}}},
      {"ones", {C::One, C::One}, {{+1, 1}, {-1, 1}, {+1, 1}, {-1, 1}}},
      {"mixed with silence",
       {C::Zero, C::One, C::Silence, C::Silence, C::Zero, C::One},
       {{+1, 2}, {-1, 1}, {+1, 1}, {0, 4}, {-1, 2}, {+1, 1}, {-1, 1}}},
      {"silence first and last",
       {C::Silence, C::One, C::Silence},
       {{0, 2}, {+1, 1}, {-1, 1}, {0, 2}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.m_what);
    for (size_t chunk : {1, 2, 100}) {
      TapeCellSpan cells(row.m_cells);
      EXPECT_EQ(AllPulses(cells, chunk), row.m_pulses) << "chunk " << chunk;
    }
  }
}

TEST(TapeModel, PulsesOfAFileFollowTheLayout) {
  TapeModel tape;
  tape.m_files.push_back(SmallFile());
  TapeCellStream stream(tape);
  const std::vector<TapePulse> pulses = AllPulses(stream, 333);
  // The leader: 6144 zeros, each one pulse of a whole cell; then the mark's
  // eight ones, sixteen pulses of half a cell.
  ASSERT_GT(pulses.size(), 6144u + 16u);
  for (size_t i = 0; i < 6144; ++i) ASSERT_EQ(pulses[i], (TapePulse{i % 2 == 0 ? 1 : -1, 2})) << i;
  for (size_t i = 6144; i < 6160; ++i) ASSERT_EQ(pulses[i], (TapePulse{i % 2 == 0 ? 1 : -1, 1}));
  // Every pulse changes the level, and together they last the whole tape.
  int64_t halfCells = 0;
  for (size_t i = 0; i < pulses.size(); ++i) {
    if (i > 0) {
      ASSERT_EQ(pulses[i].m_level, -pulses[i - 1].m_level) << i;
    }
    halfCells += pulses[i].m_halfCells;
  }
  EXPECT_EQ(halfCells, 2 * tape.Cells());
}

// Samples pulled in pieces of any size are the same samples: each cell the
// table's row for its bit and level, silence on the centre line.
TEST(TapeModel, DrawnInPiecesOfAnySize) {
  TapeModel tape;
  tape.m_files = {SmallFile(), SmallFile()};
  tape.m_pauseCells = 3;
  const WaveTable& table = GetWaveTable(WaveTableId::Triangle2);
  const std::vector<TapeCell> cells = AllCells(tape, 4096);
  std::vector<uint8_t> expected;
  int level = kTapeFirstLevel;
  for (TapeCell cell : cells) {
    const int row = WaveRowOf(cell, level);
    for (int i = 0; i < kCell; ++i) {
      expected.push_back(row == 0 ? kCentreLevel : static_cast<uint8_t>(table[row - 1][i]));
    }
    level = LevelAfter(cell, level);
  }
  for (size_t piece : {1, 31, 33, 4096, 1000000}) {
    SCOPED_TRACE(piece);
    TapeCellStream stream(tape);
    WaveRenderer renderer(table, stream);
    std::vector<uint8_t> samples;
    std::vector<uint8_t> buffer(piece);
    while (const size_t n = renderer.Render(buffer)) {
      samples.insert(samples.end(), buffer.begin(),
                     buffer.begin() + static_cast<std::ptrdiff_t>(n));
    }
    EXPECT_TRUE(samples == expected);
  }
}

// Files follow each other with the pause between them and none after the
// last; each file's cells are those it has alone.
TEST(TapeModel, SeveralFilesOneAfterAnother) {
  TapeModel tape;
  tape.m_pauseCells = 100;
  for (int records : {1, 3, 2}) {
    TapeFile file;
    for (int i = 0; i < records * 64; ++i) file.m_data.push_back(static_cast<uint8_t>(i * records));
    tape.m_files.push_back(file);
  }
  tape.m_files[1].m_leaderBytes = 200;
  const int64_t lengths[] = {TapeFileCells(1), TapeFileCells(3, 200), TapeFileCells(2)};
  EXPECT_EQ(tape.FileStart(0), 0);
  EXPECT_EQ(tape.FileStart(1), lengths[0] + 100);
  EXPECT_EQ(tape.FileStart(2), lengths[0] + lengths[1] + 200);
  EXPECT_EQ(tape.Cells(), lengths[0] + lengths[1] + lengths[2] + 200);

  const std::vector<TapeCell> cells = AllCells(tape, 777);
  ASSERT_EQ(static_cast<int64_t>(cells.size()), tape.Cells());
  for (size_t f = 0; f < 3; ++f) {
    SCOPED_TRACE(f);
    TapeModel alone;
    alone.m_files.push_back(tape.m_files[f]);
    const auto from = cells.begin() + tape.FileStart(f);
    EXPECT_TRUE(std::equal(from, from + lengths[f], AllCells(alone, 4096).begin()));
    if (f < 2) {
      EXPECT_TRUE(std::all_of(from + lengths[f], from + lengths[f] + 100,
                              [](TapeCell c) { return c == TapeCell::Silence; }));
    }
  }
  EXPECT_EQ(std::count(cells.begin(), cells.end(), TapeCell::Silence), 200);

  // Blank tape before the first file moves every file by its length, and is
  // silence read in pieces of any size.
  TapeModel led = tape;
  led.m_leadInCells = 1000;
  for (size_t f = 0; f <= 3; ++f) EXPECT_EQ(led.FileStart(f), tape.FileStart(f) + 1000) << f;
  const std::vector<TapeCell> ledCells = AllCells(led, 333);
  ASSERT_EQ(static_cast<int64_t>(ledCells.size()), tape.Cells() + 1000);
  EXPECT_TRUE(std::all_of(ledCells.begin(), ledCells.begin() + 1000,
                          [](TapeCell c) { return c == TapeCell::Silence; }));
  EXPECT_TRUE(std::equal(cells.begin(), cells.end(), ledCells.begin() + 1000));
}

// What a file sends besides its data: the counts as given (or its record
// count), the leader's length, and a short last record padded with zeros.
TEST(TapeModel, CountsLeaderAndShortRecord) {
  struct Row {
    const char* m_what;
    size_t m_dataBytes;
    int m_leaderBytes;
    std::optional<uint8_t> m_first, m_second;
    int m_records;
    int m_sentFirst, m_sentSecond;
  };
  const Row rows[] = {
      {"no records", 0, 768, {}, {}, 0, 0, 0},
      {"counts from the records", 192, 768, {}, {}, 3, 3, 3},
      {"a short last record", 65, 768, {}, {}, 2, 2, 2},
      {"counts as given", 192, 768, 3, 2, 3, 3, 2},
      {"no leader", 64, 0, {}, {}, 1, 1, 1},
      {"300 records: the count's low byte", 300 * 64, 768, {}, {}, 300, 44, 44},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.m_what);
    TapeFile file;
    file.m_data.assign(row.m_dataBytes, 0x5A);
    file.m_leaderBytes = row.m_leaderBytes;
    file.m_firstCount = row.m_first;
    file.m_secondCount = row.m_second;
    EXPECT_EQ(file.Records(), row.m_records);
    EXPECT_EQ(file.Cells(), (row.m_leaderBytes + 3 + 148 * row.m_records) * 8);
    if (row.m_leaderBytes > 0) {
      EXPECT_EQ(file.ByteAt(row.m_leaderBytes - 1), 0);
    }
    EXPECT_EQ(file.ByteAt(row.m_leaderBytes), 0xFF);
    EXPECT_EQ(file.ByteAt(row.m_leaderBytes + 1), row.m_sentFirst);
    EXPECT_EQ(file.ByteAt(row.m_leaderBytes + 2), row.m_sentSecond);
  }
  TapeFile shortLast;
  shortLast.m_data.assign(65, 0x5A);
  EXPECT_EQ(shortLast.DataByte(2, 1), 0x5A);
  EXPECT_EQ(shortLast.DataByte(2, 2), 0);
  EXPECT_EQ(shortLast.Checksum(2), 0x5A);
  // Record 2's copy B: gap, mark, 0x5A, 63 zeros, checksum.
  const int64_t copyB = TapeCopyCell(2, TapeCopy::B) / 8;
  EXPECT_EQ(shortLast.ByteAt(copyB + 7), 0);
  EXPECT_EQ(shortLast.ByteAt(copyB + 8), 0xFF);
  EXPECT_EQ(shortLast.ByteAt(copyB + 9), 0x5A);
  EXPECT_EQ(shortLast.ByteAt(copyB + 10), 0);
  EXPECT_EQ(shortLast.ByteAt(copyB + 73), 0x5A);
  EXPECT_EQ(TapePauseCells(1.0), 1378);
  EXPECT_EQ(TapePauseCells(-2), 0);
}

// Edges on a clock of any rate, counted from the tape's start: exact at
// 44100 Hz, the nearest tick elsewhere, and no drift over a long tape.
TEST(TapeModel, ClockPlacesHalfCellsOnAnyRate) {
  struct Row {
    int64_t m_halfCells;
    int64_t m_rate;
    int64_t m_tick;
  };
  constexpr int64_t kHalfCellsIn30Minutes = 30 * 60 * 11025 / 4;  // 2756.25 a second
  const Row rows[] = {
      {0, 44100, 0},
      {1, 44100, 16},
      {2, 44100, 32},
      {kHalfCellsIn30Minutes, 44100, 30 * 60 * 44100},
      {1, 48000, 17},  // 17.41
      {2, 48000, 35},  // 34.83
      {kHalfCellsIn30Minutes, 48000, 30 * 60 * 48000},
      {1, 96000, 35},      // 34.83
      {1, 3500000, 1270},  // T-states: 1269.84
      {2, 3500000, 2540},  // a cell, 2539.68
      {1, 22050, 8},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(TapeTick(row.m_halfCells, row.m_rate), row.m_tick)
        << row.m_halfCells << " at " << row.m_rate;
  }
  // Anywhere on a two-hour tape an edge is within half a tick of its time:
  // |tick - h x rate / 2756.25| <= 1/2, that is |88200 tick - 32 h rate| <= 44100.
  std::mt19937_64 random(5);
  for (int64_t rate : {22050, 44100, 48000, 96000, 3500000}) {
    for (int i = 0; i < 1000; ++i) {
      const int64_t h = static_cast<int64_t>(random() % (4 * kHalfCellsIn30Minutes));
      const int64_t error = 88200 * TapeTick(h, rate) - 32 * h * rate;
      ASSERT_LE(std::llabs(error), 44100) << h << " at " << rate;
    }
  }
}

// A tape made as the computer records a program, several times over.
Fiad Program(int records, int seed) {
  return ProgramFiad("P" + std::to_string(seed), RecordImage(records, [seed](int i) {
                       return (i * 7 + seed * 31 + i / 64) & 0xFF;
                     }));
}

std::vector<uint8_t> DataOf(const Fiad& fiad, int records) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < static_cast<size_t>(records) * kRecordBytes; ++i) {
    bytes.push_back(DataByte(fiad, i));
  }
  return bytes;
}

// The samples of a tape as floats, drawn as they are read.
class DrawnTape final : public SampleSource {
 public:
  DrawnTape(const TapeModel& tape, const WaveTable& table)
      : m_cells(tape), m_renderer(table, m_cells), m_length(tape.Cells() * kCellSamples) {}
  double SampleRate() const override { return kSampleRate; }
  int64_t Length() const override { return m_length; }
  size_t Read(std::span<float> out) override {
    size_t n = 0;
    while (n < out.size()) {
      const size_t want = std::min(out.size() - n, m_bytes.size());
      const size_t got = m_renderer.Render(std::span<uint8_t>(m_bytes.data(), want));
      if (got == 0) break;
      for (size_t i = 0; i < got; ++i) {
        out[n++] = static_cast<float>(m_bytes[i] - kCentreLevel) / kCentreLevel;
      }
    }
    return n;
  }

 private:
  TapeCellStream m_cells;
  WaveRenderer m_renderer;
  int64_t m_length;
  std::array<uint8_t, 4096> m_bytes{};
};

class CompilationTape : public ::testing::Test {
 protected:
  void SetUp() override {
    for (size_t f = 0; f < std::size(kRecords); ++f) {
      m_slots.push_back(Program(kRecords[f], static_cast<int>(f)));
      m_tape.m_files.push_back(TapeFileOf(m_slots.back()));
      ASSERT_EQ(m_tape.m_files.back().Records(), kRecords[f]);
    }
    m_tape.m_pauseCells = TapePauseCells(1.5);
  }

  static constexpr int kRecords[] = {2, 5, 1};
  std::vector<Fiad> m_slots;
  TapeModel m_tape;
};

TEST_F(CompilationTape, StartFindsTheFilesInOrder) {
  std::vector<uint8_t> wav;
  std::vector<std::array<int64_t, 3>> progress;  // value, maximum, bytes produced before it
  ASSERT_TRUE(StreamTapeWav(
      GetWaveTable(WaveTableId::Sine), m_tape,
      [&wav](std::span<const uint8_t> b) { wav.insert(wav.end(), b.begin(), b.end()); },
      [&](int value, int maximum) {
        progress.push_back({value, maximum, static_cast<int64_t>(wav.size())});
      }));
  ASSERT_EQ(wav.size(), kWavHeader + static_cast<size_t>(m_tape.Cells()) * kCell);
  // Progress goes over the eight records of the three files, each time
  // before the record's first sample.
  std::vector<std::array<int64_t, 3>> expected;
  for (size_t f = 0; f < 3; ++f) {
    for (int r = 1; r <= kRecords[f]; ++r) {
      const int64_t at = m_tape.FileStart(f) + TapeCopyCell(r, TapeCopy::A);
      expected.push_back(
          {64 * static_cast<int64_t>(expected.size()) + 1, 512, kWavHeader + at * kCell});
    }
  }
  EXPECT_EQ(progress, expected);
  auto session = CreateSession();
  session->m_settings.m_skipTime = 0;
  RunHost host;
  const Conversion run = Convert(*session, host, wav);
  EXPECT_EQ(run.m_result.m_filesFinished, 3) << run.m_log;
  EXPECT_EQ(run.m_result.m_failedRecords, 0);
  for (int f = 0; f < 3; ++f) {
    const std::string name = "TAPE" + std::to_string(f + 1);
    EXPECT_EQ(FiadData(*session, name, kRecords[f]), DataOf(m_slots[f], kRecords[f])) << name;
  }
}

TEST_F(CompilationTape, RecoverFindsTheFilesInOrder) {
  DrawnTape source(m_tape, GetWaveTable(WaveTableId::Natural));
  RecoveredTape found;
  ASSERT_TRUE(RecoverTape(source, found));
  ASSERT_EQ(found.m_files.size(), 3u);
  for (int f = 0; f < 3; ++f) {
    SCOPED_TRACE(f);
    const RecoveredFile& file = found.m_files[f];
    ASSERT_EQ(file.m_records.size(), static_cast<size_t>(kRecords[f]));
    EXPECT_NEAR(file.m_seconds,
                static_cast<double>(m_tape.FileStart(f) + TapeMarkCell()) / kCellsPerSecond, 0.01);
    std::vector<uint8_t> bytes;
    for (const RecoveredRecord& record : file.m_records) {
      EXPECT_TRUE(record.IsOk());
      bytes.insert(bytes.end(), record.m_bytes.begin(), record.m_bytes.end());
    }
    EXPECT_EQ(bytes, DataOf(m_slots[f], kRecords[f]));
  }
}

}  // namespace
}  // namespace tavlin::test
