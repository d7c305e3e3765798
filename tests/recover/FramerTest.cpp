// The framer fed soft bits directly: a tape file as sure bits, with one
// thing wrong in each row -- a weak bit where a data mark meets its gap, a
// slipped cell, a lost mark -- and where every copy must then be read from.
#include <gtest/gtest.h>

#include <functional>

#include "core/TapeRecording.h"
#include "recover/Framer.h"

namespace tavlin::test {
namespace {

constexpr int kRecords = 3;
constexpr float kSure = 40.f;
constexpr float kWeak = 0.5f;

struct FramerRow {
  const char* m_name;
  // Changes the soft bits of the file laid out as `layout`.
  std::function<void(std::vector<float>& llrs, const TapeBits::FileLayout& layout)> m_damage;
  std::array<RecordStatus, kRecords> m_status;
};

const FramerRow kFramerRows[] = {
    {"clean",
     [](std::vector<float>&, const TapeBits::FileLayout&) {},
     {RecordStatus::CopyA, RecordStatus::CopyA, RecordStatus::CopyA}},
    // Read by its bits alone, the mark would start a cell early and the
    // count and every copy after it would be read a cell off.
    {"the last leader zero leans to one",
     [](std::vector<float>& llrs, const TapeBits::FileLayout& layout) {
       llrs[layout.m_firstMark - 1] = kWeak;
     },
     {RecordStatus::CopyA, RecordStatus::CopyA, RecordStatus::CopyA}},
    // The place a cell later then matches the mark better, by a hair.
    {"the first one of a copy's mark leans to zero",
     [](std::vector<float>& llrs, const TapeBits::FileLayout& layout) {
       llrs[layout.Mark(2, 0)] = -kWeak;
     },
     {RecordStatus::CopyA, RecordStatus::CopyA, RecordStatus::CopyA}},
    {"the tape slipped a cell in the gap before record 2",
     [](std::vector<float>& llrs, const TapeBits::FileLayout& layout) {
       llrs.erase(llrs.begin() + static_cast<std::ptrdiff_t>(layout.m_copyGap[2][0]) + 10);
     },
     {RecordStatus::CopyA, RecordStatus::CopyA, RecordStatus::CopyA}},
    {"copy A of record 2 lost its mark and its first bytes",
     [](std::vector<float>& llrs, const TapeBits::FileLayout& layout) {
       for (size_t i = layout.Mark(2, 0); i < layout.DataBit(2, 0, 3, 0); ++i) llrs[i] = -kSure;
     },
     {RecordStatus::CopyA, RecordStatus::CopyB, RecordStatus::CopyA}},
};

TEST(RecoverFramer, EveryCopyIsReadFromItsOwnPlace) {
  std::vector<Record> records = {PatternRecord(1), PatternRecord(2), PatternRecord(3)};
  // Record 2 begins with a one, so its mark a cell later would end in a one.
  records[1][0] = 0xC5;
  for (const FramerRow& row : kFramerRows) {
    SCOPED_TRACE(row.m_name);
    TapeBits tape;
    const TapeBits::FileLayout layout = tape.File(records);
    tape.Zeros(kGapBytes);
    std::vector<float> llrs;
    for (uint8_t bit : tape.m_bits) llrs.push_back(bit ? kSure : -kSure);
    row.m_damage(llrs, layout);
    std::vector<SoftBit> bits;
    for (size_t i = 0; i < llrs.size(); ++i) {
      bits.push_back(SoftBit{llrs[i], static_cast<double>(i * kCellSamples)});
    }

    Framer framer(kSampleRate);
    framer.Restart(StretchInfo{});
    std::vector<RecoveredFile> files;
    framer.Push(bits.data(), bits.size(), files);
    framer.Finish(files);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].m_announced, kRecords);
    EXPECT_TRUE(files[0].m_countAgreed);
    EXPECT_EQ(files[0].m_seconds, layout.m_firstMark * double{kCellSamples} / kSampleRate);
    ASSERT_EQ(files[0].m_records.size(), static_cast<size_t>(kRecords));
    for (int r = 0; r < kRecords; ++r) {
      SCOPED_TRACE(testing::Message() << "record " << r + 1);
      EXPECT_EQ(files[0].m_records[r].m_status, row.m_status[r]);
      EXPECT_EQ(files[0].m_records[r].m_bytes, records[r]);
    }
  }
}

}  // namespace
}  // namespace tavlin::test
