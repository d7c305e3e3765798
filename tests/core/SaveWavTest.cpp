// The WAV writer: file size and header, the tape image read back cell by
// cell, checksums, record counts from the header, and failed writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "FiadTestFiles.h"
#include "decode/WaveTables.h"
#include "fiad/FiadFile.h"
#include "synth/SaveWav.h"
#include "tape/TapeModel.h"

namespace tavlin {
namespace {

using test::Bytes;

// A FIAD read from `file`.
Fiad Load(const Bytes& file) {
  const FiadRead read = ReadFiad(file, "x.fiad");
  EXPECT_TRUE(read.m_fiad);
  return read.m_fiad ? *read.m_fiad : Fiad{};
}

// A program FIAD of `records` full records, with the data bytes given by
// `byteAt(record, k)`.
template <typename F>
Fiad PlainFiad(int records, F byteAt) {
  return ProgramFiad("GAME", test::RecordImage(records, [&byteAt](int i) {
                       return byteAt(i / kRecordBytes + 1, i % kRecordBytes);
                     }));
}

Bytes Stream(const Fiad& slot, RecognitionMethod recognitionMethod = RecognitionMethod::Sine) {
  TuningSettings settings;
  settings.m_recognitionMethod = recognitionMethod;
  Bytes out;
  const Outcome done = StreamWav(settings, slot, [&out](std::span<const uint8_t> b) {
    out.insert(out.end(), b.begin(), b.end());
  });
  EXPECT_TRUE(done) << done.Message();
  return out;
}

// The recording read back: every 32-sample cell must be one of the four rows
// of the table, and a zero bit's row must follow the level the cell starts on.
struct TapeImage {
  std::vector<int> m_rows;  // 1..4 per cell
  std::vector<int> m_bits;
  bool m_cellsValid = true;

  int Byte(size_t firstBit) const {
    int value = 0;
    for (size_t i = 0; i < 8; ++i) value = value * 2 + m_bits.at(firstBit + i);
    return value;
  }
};

TapeImage ReadCells(const Bytes& wav, WaveTableId tableId) {
  TapeImage image;
  const WaveTable& table = GetWaveTable(tableId);
  int polarity = +1;
  for (size_t at = kWavHeaderBytes; at + kCellSamples <= wav.size(); at += kCellSamples) {
    int row = 0;
    for (int r = 0; r < 4 && row == 0; ++r) {
      if (std::equal(table[r].begin(), table[r].end(), wav.begin() + at)) row = r + 1;
    }
    const int expectedZero = polarity > 0 ? 1 : 2;
    const int expectedOne = polarity > 0 ? 3 : 4;
    if (row != expectedZero && row != expectedOne) image.m_cellsValid = false;
    if (row == expectedZero) polarity = -polarity;
    image.m_rows.push_back(row);
    image.m_bits.push_back(row >= 3 ? 1 : 0);
  }
  return image;
}

TEST(SaveWav, PathExtension) {
  struct Case {
    const char* m_chosen;
    const char* m_used;
  };
  const Case cases[] = {
      {"game.wav", "game.wav"},
      {"GAME.WAV", "GAME.WAV"},
      {"game", "game.wav"},
      {"game.Wav", "game.Wav.wav"},
      {"dir.wav/game", "dir.wav/game.wav"},
      {"", ".wav"},
  };
  for (const Case& c : cases) EXPECT_EQ(WavPathWithExtension(c.m_chosen), c.m_used) << c.m_chosen;
}

TEST(SaveWav, RecordCountFromHeader) {
  struct Case {
    const char* m_what;
    Bytes m_file;
    int m_records;
  };
  const Case cases[] = {
      {"plain S=3 E=0x40", test::MakePlainFiad("G", 896, 3, 0x40), 9},
      {"plain S=3 E=0x41", test::MakePlainFiad("G", 896, 3, 0x41), 10},
      {"plain S=3 E=0", test::MakePlainFiad("G", 896, 3, 0), 12},
      {"plain S=0 E=0", test::MakePlainFiad("G", 200, 0, 0), 0},
      {"plain S=0 E=64: negative, taken as 0", test::MakePlainFiad("G", 200, 0, 64), 0},
      {"plain S=0 E=100: negative, taken as 0", test::MakePlainFiad("G", 200, 0, 100), 0},
      {"TIFILES S=3 E=100", test::MakeTifiles(896, 3, 100), 10},
      {"TIFILES S=1 E=0", test::MakeTifiles(384, 1, 0), 4},
  };
  for (const Case& c : cases) {
    const Fiad fiad = Load(c.m_file);
    EXPECT_EQ(TapeRecords(fiad), c.m_records) << c.m_what;
  }
}

// The whole recording of a small FIAD for every recognition method: header,
// leader, data mark, the count twice, both copies of each record.
TEST(SaveWav, TapeImageForEveryMethod) {
  constexpr int kRecords = 3;
  const Fiad fiad =
      PlainFiad(kRecords, [](int r, int k) { return static_cast<uint8_t>(r * 40 + k); });
  const Fiad& slot = fiad;
  struct Case {
    RecognitionMethod m_method;
    WaveTableId m_table;
  };
  const Case cases[] = {{RecognitionMethod::Natural, WaveTableId::Natural},
                        {RecognitionMethod::Sine, WaveTableId::Sine},
                        {RecognitionMethod::Square, WaveTableId::Square},
                        {RecognitionMethod::Triangle1, WaveTableId::Triangle1},
                        {RecognitionMethod::Triangle2, WaveTableId::Triangle2},
                        {RecognitionMethod::DcOffset, WaveTableId::Natural}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.m_method));
    const Bytes wav = Stream(slot, c.m_method);
    const uint32_t n = 197376 + 37888 * kRecords;
    ASSERT_EQ(wav.size(), 44 + n);
    const Bytes header(wav.begin(), wav.begin() + 44);
    const Bytes expectedHeader = {'R',
                                  'I',
                                  'F',
                                  'F',
                                  static_cast<uint8_t>((n + 36) & 0xFF),
                                  static_cast<uint8_t>((n + 36) >> 8),
                                  static_cast<uint8_t>((n + 36) >> 16),
                                  0,
                                  'W',
                                  'A',
                                  'V',
                                  'E',
                                  'f',
                                  'm',
                                  't',
                                  ' ',
                                  16,
                                  0,
                                  0,
                                  0,
                                  1,
                                  0,
                                  1,
                                  0,
                                  0x44,
                                  0xAC,
                                  0,
                                  0,
                                  0x44,
                                  0xAC,
                                  0,
                                  0,
                                  1,
                                  0,
                                  8,
                                  0,
                                  'd',
                                  'a',
                                  't',
                                  'a',
                                  static_cast<uint8_t>(n & 0xFF),
                                  static_cast<uint8_t>(n >> 8),
                                  static_cast<uint8_t>(n >> 16),
                                  0};
    EXPECT_EQ(header, expectedHeader);

    const TapeImage image = ReadCells(wav, c.m_table);
    ASSERT_TRUE(image.m_cellsValid);
    ASSERT_EQ(image.m_rows.size(), n / 32);
    // The leader alternates rows 1 and 2 from row 1; the data mark is row 3.
    for (int i = 0; i < 6144; ++i) ASSERT_EQ(image.m_rows[i], i % 2 == 0 ? 1 : 2) << i;
    for (int i = 6144; i < 6152; ++i) ASSERT_EQ(image.m_rows[i], 3) << i;
    EXPECT_EQ(image.Byte(6152), kRecords);
    EXPECT_EQ(image.Byte(6160), kRecords);
    size_t bit = 6168;
    for (int r = 1; r <= kRecords; ++r) {
      for (int copy = 0; copy < 2; ++copy) {
        for (int i = 0; i < 8; ++i, bit += 8) ASSERT_EQ(image.Byte(bit), 0x00);
        ASSERT_EQ(image.Byte(bit), 0xFF);
        bit += 8;
        int sum = 0;
        for (int k = 0; k < 64; ++k, bit += 8) {
          ASSERT_EQ(image.Byte(bit), r * 40 + k) << "record " << r << " byte " << k;
          sum += r * 40 + k;
        }
        ASSERT_EQ(image.Byte(bit), sum % 256);
        bit += 8;
      }
    }
    EXPECT_EQ(bit, image.m_bits.size());
  }
}

TEST(SaveWav, ChecksumIsTheLowByteOfTheSum) {
  // 52 x 73 + 12 x 72 = 0x1234.
  const Fiad fiad = PlainFiad(1, [](int, int k) { return static_cast<uint8_t>(k < 52 ? 73 : 72); });
  const TapeImage image = ReadCells(Stream(fiad), WaveTableId::Sine);
  EXPECT_EQ(image.Byte(6168 + 72 + 64 * 8), 0x34);
}

TEST(SaveWav, NoRecordsGivesLeaderMarkAndCounts) {
  const Fiad fiad = Load(test::MakePlainFiad("G", 200, 0, 0));
  const Bytes wav = Stream(fiad);
  ASSERT_EQ(wav.size(), 44u + 197376u);
  const TapeImage image = ReadCells(wav, WaveTableId::Sine);
  EXPECT_TRUE(image.m_cellsValid);
  EXPECT_EQ(image.Byte(6144), 0xFF);
  EXPECT_EQ(image.Byte(6152), 0);
  EXPECT_EQ(image.Byte(6160), 0);
}

// 255 records, the most a tape announces: every record reaches the recording,
// the last one included.
TEST(SaveWav, TwoHundredFiftyFiveRecordsKeptWhole) {
  const Fiad fiad = PlainFiad(255, [](int r, int k) { return static_cast<uint8_t>(r ^ (k * 3)); });
  const Bytes wav = Stream(fiad);
  ASSERT_EQ(wav.size(), 44u + 197376u + 37888u * 255u);
  const TapeImage image = ReadCells(wav, WaveTableId::Sine);
  EXPECT_EQ(image.Byte(6152), 255);
  const size_t lastRecordData = 6168 + 254 * 1184 + 72;
  for (int k = 0; k < 64; ++k) {
    ASSERT_EQ(image.Byte(lastRecordData + 8 * k), (255 ^ (k * 3)) & 0xFF) << k;
  }
}

TEST(SaveWav, ProgressBeforeEveryRecord) {
  const Fiad fiad = PlainFiad(3, [](int, int) { return uint8_t{0}; });
  std::vector<std::pair<int, int>> calls;
  test::TempDir dir;
  ASSERT_TRUE(SaveWav(TuningSettings{}, fiad, dir.File("p.wav"),
                      [&calls](int value, int maximum) { calls.emplace_back(value, maximum); }));
  EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, 192}, {65, 192}, {129, 192}}));
}

// A FIAD that would need more records than the one-byte count can say is
// refused, and nothing is written.
TEST(SaveWav, MoreThan255RecordsRefused) {
  const Fiad fiad = PlainFiad(256, [](int, int) { return uint8_t{1}; });
  ASSERT_EQ(TapeRecords(fiad), 256);
  test::TempDir dir;
  const std::string path = dir.File("big.wav");
  const Outcome refused = SaveWav(TuningSettings{}, fiad, path);
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.Message(),
            "This FIAD needs 256 records, but a tape can announce at most 255; no recording was "
            "written.");
  EXPECT_FALSE(std::filesystem::exists(path));
}

// A tape whose samples a WAV file's 32-bit sizes cannot count is refused
// before anything is produced.
TEST(SaveWav, TapeTooLongForAWavRefused) {
  TapeModel tape;
  TapeFile file;
  file.m_data.assign(255 * kRecordBytes, 0x11);
  tape.m_files.assign(436, file);  // 436 x 9,858,816 samples
  bool produced = false;
  const Outcome refused = StreamTapeWav(GetWaveTable(WaveTableId::Sine), tape,
                                        [&produced](std::span<const uint8_t>) { produced = true; });
  EXPECT_FALSE(produced);
  EXPECT_EQ(refused.Message(),
            "This tape lasts 4298443776 samples, more than a WAV file can hold; no recording was "
            "written.");
}

TEST(SaveWav, FileReplacedWholeOrNotAtAll) {
  const Fiad fiad = PlainFiad(2, [](int r, int k) { return static_cast<uint8_t>(r + k); });
  const Fiad& slot = fiad;
  test::TempDir dir;
  const std::string path = dir.File("game.wav");
  test::WriteAll(path, Bytes(300000, 0xEE));
  ASSERT_TRUE(SaveWav(TuningSettings{}, slot, path));
  EXPECT_EQ(test::ReadAll(path), Stream(slot, TuningSettings{}.m_recognitionMethod));

  const Bytes good = test::ReadAll(path);
  Outcome full = Outcome::Ok();
  {
    test::FileSizeLimit limit(100000);  // as if the disk filled up
    full = SaveWav(TuningSettings{}, slot, path);
  }
  EXPECT_EQ(full.Message(), "Cannot write \"" + path + "\": File too large.");
  EXPECT_EQ(test::ReadAll(path), good);

  const std::string missing = dir.File("none/game.wav");
  EXPECT_EQ(SaveWav(TuningSettings{}, slot, missing).Message(),
            "Cannot write \"" + missing + "\": No such file or directory.");
}

// The recording of a tape-made FIAD matches, sample for sample, a recording
// of the same program in the corpus made from the Natural table.
TEST(SaveWav, MatchesCorpusRecording) {
  const std::string path = std::string(TAVLIN_CORPUS_DIR) + "/fiad/sonic2000gr/A03";
  const std::string wav =
      std::string(TAVLIN_CORPUS_DIR) + "/wav/synth/sonic2000gr/s02_A03_Marquee.wav";
  if (!std::filesystem::exists(path) || !std::filesystem::exists(wav)) GTEST_SKIP() << "no corpus";
  const Fiad fiad = Load(test::ReadAll(path));
  const Bytes ours = Stream(fiad, RecognitionMethod::Natural);
  Bytes theirs = test::ReadAll(wav);
  ASSERT_EQ(ours.size(), theirs.size());
  // That recording's RIFF size field is wrong (98); everything else must match.
  for (int i = 4; i < 8; ++i) theirs[i] = ours[i];
  EXPECT_TRUE(ours == theirs);
}

}  // namespace
}  // namespace tavlin
