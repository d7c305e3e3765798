// The layouts every part of the program takes from one place, pinned to the
// numbers of the tape and of the files: a wrong constant fails here, whatever
// the code built on it agrees with.
#include <gtest/gtest.h>

#include "decode/TuningFields.h"
#include "fiad/FiadFile.h"
#include "fiad/FiadList.h"
#include "synth/SaveWav.h"
#include "tape/TapeLayout.h"

namespace tavlin {
namespace {

TEST(Layout, TheTapeSignalAndFraming) {
  EXPECT_EQ(kSampleRate, 44100);
  EXPECT_EQ(kCellSamples, 32);
  EXPECT_EQ(kCentreLevel, 128);
  EXPECT_EQ(kLeaderBytes, 768);
  EXPECT_EQ(kGapBytes, 8);
  EXPECT_EQ(kDataMark, 255);
  EXPECT_EQ(kRecordBytes, 64);
  EXPECT_EQ(kMaxTapeRecords, 255);
  EXPECT_EQ(kLeaderSamples, 197376);
  EXPECT_EQ(kRecordSamples, 37888);
  EXPECT_EQ(kWavHeaderBytes, 44);
  EXPECT_EQ(TapeChecksum(0x1FF), 0xFF);
}

// Cells from the first cell of a file's leader.
TEST(Layout, ThePartsOfAFileOnTape) {
  EXPECT_EQ(kTapeCopyBytes, 74);
  EXPECT_EQ(kTapeRecordBytes, 148);
  EXPECT_EQ(TapeHeadBytes(), 771);
  EXPECT_EQ(TapeMarkCell(), 6144);
  EXPECT_EQ(TapeCountCell(), 6152);
  EXPECT_EQ(TapeCopyCell(1, TapeCopy::A), 6168);
  EXPECT_EQ(TapeCopyMarkCell(1, TapeCopy::A), 6232);
  EXPECT_EQ(TapeDataCell(1, TapeCopy::A, 1), 6240);
  EXPECT_EQ(TapeChecksumCell(1, TapeCopy::A), 6752);
  EXPECT_EQ(TapeCopyCell(1, TapeCopy::B), 6760);
  EXPECT_EQ(TapeDataCell(3, TapeCopy::B, 64), 6168 + 2 * 1184 + 592 + 64 + 512);
  EXPECT_EQ(TapeFileCells(0), 6168);
  EXPECT_EQ(TapeFileCells(255), 6168 + 255 * 1184);
  // A leader of 200 bytes moves everything after it.
  EXPECT_EQ(TapeMarkCell(200), 1600);
  EXPECT_EQ(TapeCopyCell(2, TapeCopy::A, 200), 1624 + 1184);
}

TEST(Layout, TheByteStreamAndTheRecordBuffer) {
  struct Case {
    int m_record;
    int m_byte;
  };
  for (const Case& c : {Case{1, 1}, Case{2, 64}, Case{255, 17}}) {
    const int r = c.m_record;
    EXPECT_EQ(StreamMarkIndex(r, TapeCopy::A), r * 132 - 128);
    EXPECT_EQ(StreamDataIndex(r, TapeCopy::A, c.m_byte), r * 132 - 128 + c.m_byte);
    EXPECT_EQ(StreamChecksumIndex(r, TapeCopy::A), r * 132 - 63);
    EXPECT_EQ(StreamMarkIndex(r, TapeCopy::B), r * 132 - 62);
    EXPECT_EQ(StreamDataIndex(r, TapeCopy::B, c.m_byte), r * 132 - 62 + c.m_byte);
    EXPECT_EQ(StreamChecksumIndex(r, TapeCopy::B), r * 132 + 3);
    EXPECT_EQ(RecordBufferIndex(r, c.m_byte), (r - 1) * 64 + c.m_byte);
  }
  EXPECT_EQ(kStreamFirstMark, 1);
  EXPECT_EQ(kStreamCountFirst, 2);
  EXPECT_EQ(kStreamCountSecond, 3);
  EXPECT_EQ(StreamChecksumIndex(255, TapeCopy::B), 33663);  // a full tape's last entry
}

TEST(Layout, TheFiadHeaderAndTheSlot) {
  EXPECT_EQ(kHeaderBytes, 128);
  EXPECT_EQ(kSectorBytes, 256);
  EXPECT_EQ(kFiadNameLength, 10);
  EXPECT_EQ(PlainHeader::kName, 0);
  EXPECT_EQ(PlainHeader::kFlags, 12);
  EXPECT_EQ(PlainHeader::kSectors + 1, 15);  // the byte the length is tested against
  EXPECT_EQ(PlainHeader::kEofOffset, 16);
  EXPECT_EQ(TifilesHeader::kText, 1);
  EXPECT_EQ(TifilesHeader::kSectors + 1, 9);
  EXPECT_EQ(TifilesHeader::kEofOffset, 12);
  EXPECT_EQ(TifilesHeader::kName, 16);

  std::vector<uint8_t> file(kHeaderBytes + 2 * kSectorBytes, 0);
  const uint8_t head[] = {7, 'T', 'I', 'F', 'I', 'L', 'E', 'S', 1, 2};
  std::copy(std::begin(head), std::end(head), file.begin());
  file[12] = 100;
  file[16] = 64;
  EXPECT_EQ(HeaderKindOf(file), FiadHeaderKind::Tifiles);
  const FiadRead read = ReadFiad(file, "x.tfi");
  ASSERT_TRUE(read.m_fiad);
  EXPECT_EQ(read.m_fiad->m_sectors, 0x102);
  EXPECT_EQ(read.m_fiad->m_eofOffset, 100);
  file[0] = 0;  // no leading text: not a TIFILES header
  EXPECT_EQ(HeaderKindOf(file), FiadHeaderKind::Plain);
}

// The tuning fields as the Tuning dialog offers them: range, default, and the
// value a spin shows for the stored one.
TEST(Layout, TheTuningFields) {
  struct Row {
    const char* m_name;
    int m_minimum;
    int m_maximum;
    int m_default;
    int m_shownOffset;
  };
  const Row rows[] = {
      {"skip-time", 0, 20, 4, 0},
      {"time-threshold", 0, 12, 4, 0},
      {"forward-detection-start", 2, 14, 6, 0},
      {"tolerance", 40, 600, 90, 0},
      {"detection-method", 1, 5, 5, 0},
      {"recognition-method", 1, 6, 2, 0},
      {"dc-offset", 20, 230, 128, 128},
      {"volume-upper", 0, 300, 90, 0},
      {"volume-lower", 0, 300, 90, 0},
  };
  ASSERT_EQ(TuningFields().size(), std::size(rows));
  for (const Row& row : rows) {
    const TuningField* field = FindTuningField(row.m_name);
    ASSERT_NE(field, nullptr) << row.m_name;
    EXPECT_EQ(field->m_minimum, row.m_minimum) << row.m_name;
    EXPECT_EQ(field->m_maximum, row.m_maximum) << row.m_name;
    EXPECT_EQ(field->Default(), row.m_default) << row.m_name;
    EXPECT_EQ(field->m_shownOffset, row.m_shownOffset) << row.m_name;
  }
  TuningSettings levels;
  FindTuningField("volume-lower")->m_set(levels, 125);
  EXPECT_EQ(levels.m_volumeLower, -1.25f);
  EXPECT_EQ(kAutoVolumeUpper, 0.9f);
  EXPECT_EQ(kAutoVolumeLower, -0.9f);
  EXPECT_TRUE(CheckTuning(TuningSettings{}).IsOk());
  levels.m_tolerance = 39;
  EXPECT_EQ(CheckTuning(levels).Message(), "tolerance is 39; it takes 40 to 600");
}

}  // namespace
}  // namespace tavlin
