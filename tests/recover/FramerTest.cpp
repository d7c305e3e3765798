// The framer fed soft bits directly: a tape file as sure bits, with one
// thing wrong in each row -- a weak bit where a data mark meets its gap, a
// slipped cell, a lost mark -- and where every copy must then be read from.
#include <gtest/gtest.h>

#include <cmath>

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

// Soft bits as the soft-bit stage gives them, from their LLRs: the
// polarities either side of each bit agree for a one, and a bit is as sure
// as the weaker of them, here the one after it. Timed from cell `first`.
std::vector<SoftBit> SoftBitsOf(const std::vector<float>& llrs, size_t first = 0) {
  std::vector<SoftBit> bits;
  float polarity = kSure;
  for (size_t i = 0; i < llrs.size(); ++i) {
    SoftBit bit{llrs[i], static_cast<double>((first + i) * kCellSamples)};
    bit.m_startLlr = polarity;
    polarity = std::copysign(std::fabs(llrs[i]), llrs[i] > 0 ? polarity : -polarity);
    bit.m_endLlr = polarity;
    bits.push_back(bit);
  }
  return bits;
}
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
    const std::vector<SoftBit> bits = SoftBitsOf(llrs);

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

// Stretches of soft bits: the cells [from, to) of a tape, timed as if it
// began at cell `offset`.
std::vector<SoftBit> Stretch(const TapeBits& tape, size_t from, size_t to, size_t offset = 0) {
  std::vector<float> llrs;
  for (size_t i = from; i < to && i < tape.m_bits.size(); ++i) {
    llrs.push_back(tape.m_bits[i] ? kSure : -kSure);
  }
  return SoftBitsOf(llrs, offset + from);
}

struct StretchRow {
  const char* m_name;
  // The second stretch, given the first file's tape and layout (cut where
  // the first stretch ends) and the second file's tape.
  std::function<std::vector<SoftBit>(const TapeBits& first, const TapeBits::FileLayout& layout,
                                     const TapeBits& second)>
      m_then;
  std::vector<RecordStatus> m_first;  // the first file's records
  bool m_secondFound;                 // the second file comes out whole
  int m_secondLeader = kLeaderBytes;  // bytes of the second file's leader
};

constexpr size_t kCutGap = 200;  // cells of the tape lost between the stretches

const StretchRow kStretchRows[] = {
    // The signal comes back inside copy A of record 3: copy B is where the
    // spacing puts it.
    {"the signal is lost inside copy A of record 3",
     [](const TapeBits& first, const TapeBits::FileLayout& layout, const TapeBits&) {
       const size_t back = layout.DataBit(3, 0, 10, 0) + kCutGap;
       return Stretch(first, back, first.m_bits.size());
     },
     {RecordStatus::CopyA, RecordStatus::CopyA, RecordStatus::CopyB, RecordStatus::CopyA},
     false},
    // What was never read stays bad; the next file is found.
    {"the file stops, another follows later",
     [](const TapeBits& first, const TapeBits::FileLayout&, const TapeBits& second) {
       return Stretch(second, 0, second.m_bits.size(), first.m_bits.size() + 10000);
     },
     {RecordStatus::CopyA, RecordStatus::CopyA, RecordStatus::Bad, RecordStatus::Bad},
     true},
    // The rest was recorded over: a leader where copies should be.
    {"another file follows at once",
     [](const TapeBits&, const TapeBits::FileLayout& layout, const TapeBits& second) {
       return Stretch(second, 0, second.m_bits.size(), layout.DataBit(3, 0, 10, 0) + kCutGap);
     },
     {RecordStatus::CopyA, RecordStatus::CopyA, RecordStatus::Bad, RecordStatus::Bad},
     true},
    // Its leader is too short to tell: no copy comes where this file's would.
    {"another file with a short leader follows at once",
     [](const TapeBits&, const TapeBits::FileLayout& layout, const TapeBits& second) {
       return Stretch(second, 0, second.m_bits.size(), layout.DataBit(3, 0, 10, 0) + kCutGap);
     },
     {RecordStatus::CopyA, RecordStatus::CopyA, RecordStatus::Bad, RecordStatus::Bad},
     true,
     32},
};

TEST(RecoverFramer, AFileGoesOnAfterTheSignalWasLostAndEndsWhereAnotherBegins) {
  const std::vector<Record> records = {PatternRecord(1), PatternRecord(2), PatternRecord(3),
                                       PatternRecord(4)};
  const std::vector<Record> others = {PatternRecord(7), PatternRecord(8)};
  for (const StretchRow& row : kStretchRows) {
    SCOPED_TRACE(row.m_name);
    TapeBits first;
    const TapeBits::FileLayout layout = first.File(records);
    first.Zeros(kGapBytes);
    TapeBits second;
    second.File(others, -1, -1, row.m_secondLeader);
    second.Zeros(kGapBytes);
    ASSERT_EQ(row.m_first.size(), records.size());

    Framer framer(kSampleRate);
    std::vector<RecoveredFile> files;
    framer.Restart(StretchInfo{});
    const std::vector<SoftBit> before = Stretch(first, 0, layout.DataBit(3, 0, 10, 0));
    framer.Push(before.data(), before.size(), files);
    framer.Finish(files);
    EXPECT_TRUE(files.empty());  // the file waits for the rest
    framer.Restart(StretchInfo{});
    const std::vector<SoftBit> after = row.m_then(first, layout, second);
    framer.Push(after.data(), after.size(), files);
    framer.Finish(files);
    framer.Close(files);

    ASSERT_EQ(files.size(), row.m_secondFound ? 2u : 1u);
    ASSERT_EQ(files[0].m_records.size(), records.size());
    for (size_t r = 0; r < records.size(); ++r) {
      SCOPED_TRACE(testing::Message() << "record " << r + 1);
      EXPECT_EQ(files[0].m_records[r].m_status, row.m_first[r]);
      if (files[0].m_records[r].IsOk()) {
        EXPECT_EQ(files[0].m_records[r].m_bytes, records[r]);
      }
    }
    if (row.m_secondFound) {
      EXPECT_EQ(files[1].OkCount(), static_cast<int>(others.size()));
    }
  }
}

}  // namespace
}  // namespace tavlin::test
