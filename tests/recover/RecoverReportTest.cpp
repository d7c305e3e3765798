// What a Recover shows: the report's lines (a line per file, a line per record
// not read cleanly from copy A), the files stored as Start stores them, and
// the tape map's cells, graphs and the record under a click.
#include <gtest/gtest.h>

#include "core/Host.h"
#include "recover/TapeMapPicture.h"
#include "session/RecoverCommand.h"
#include "session/Session.h"

namespace tavlin {
namespace {

RecoveredRecord Record(RecordStatus status, double seconds, int repaired = 0) {
  RecoveredRecord record;
  record.m_status = status;
  record.m_seconds = seconds;
  record.m_repairedBits = repaired;
  record.m_pWrong = status == RecordStatus::Bad ? 0.5 : 1e-9;
  return record;
}

RecoverResult TwoFiles() {
  RecoverResult result;
  RecoveredFile first;
  first.m_seconds = 4.5;
  first.m_speedPercent = -12.04;
  first.m_records = {
      Record(RecordStatus::CopyA, 9.0),        Record(RecordStatus::CopyB, 9.5),
      Record(RecordStatus::Combined, 10.0),    Record(RecordStatus::Repaired, 10.5, 1),
      Record(RecordStatus::Repaired, 11.0, 3), Record(RecordStatus::Bad, 11.5)};
  RecoveredFile second;
  second.m_seconds = 30.0;
  second.m_records = {Record(RecordStatus::CopyA, 31.0)};
  result.m_tape.m_files = {first, second};
  result.m_tape.m_seconds = 40.0;
  result.m_names = {"TAPE1", ""};
  return result;
}

TEST(RecoverReport, ALinePerFileAndPerRecordNotReadCleanly) {
  const RecoverResult result = TwoFiles();
  EXPECT_EQ(RecoverReport(result, "tape.flac"),
            "File 1 (TAPE1) at 4.50 s: 6 records, 1 BAD; speed -12.0 %\r\n"
            "  Rec #2 at 9.50 s: copy B\r\n"
            "  Rec #3 at 10.00 s: A+B\r\n"
            "  Rec #4 at 10.50 s: repaired 1 bit\r\n"
            "  Rec #5 at 11.00 s: repaired 3 bits\r\n"
            "  Rec #6 at 11.50 s: BAD\r\n"
            "File 2 (not stored) at 30.00 s: 1 records, all read; speed +0.0 %\r\n");
  EXPECT_FALSE(result.AllGood());

  RecoverResult nothing;
  EXPECT_EQ(RecoverReport(nothing, "hiss.wav"), "No file was found on hiss.wav.\r\n");
  EXPECT_FALSE(nothing.AllGood());
  nothing.m_tape.m_cancelled = true;
  nothing.m_tape.m_seconds = 12.5;
  EXPECT_EQ(RecoverReport(nothing, "hiss.wav"),
            "No file was found on hiss.wav.\r\nCancelled at 12.50 s.\r\n");
}

TEST(RecoverReport, ARecordingTooSlowOrUnreadableIsRefused) {
  const auto session = CreateSession();
  Host quiet;
  const RecoverResult missing =
      RecoverRecording(*session, quiet, "/no/such/recording.wav", ChannelChoice::Auto);
  EXPECT_FALSE(missing.m_outcome.IsOk());
  EXPECT_TRUE(session->m_fiads.m_items.empty());
  EXPECT_TRUE(session->m_log.Text().empty());
}

TEST(TapeMap, CellsShowHowEachRecordWasReadAndAClickFindsIt) {
  const RecoverResult result = TwoFiles();
  const RecoveredTape& tape = result.m_tape;
  auto image = std::make_unique<TapeMapImage>();
  DrawTapeMap(tape, *image);
  // Six records share the width, up to 24 pixels each; two files, two rows.
  const RecordStatus statuses[] = {RecordStatus::CopyA,    RecordStatus::CopyB,
                                   RecordStatus::Combined, RecordStatus::Repaired,
                                   RecordStatus::Repaired, RecordStatus::Bad};
  for (int r = 0; r < 6; ++r) {
    EXPECT_EQ(image->At(r * 24 + 5, 5), RecordStatusColour(statuses[r])) << r;
    const std::optional<TapeMapCell> cell = TapeMapCellAt(tape, r * 24 + 5, 5);
    ASSERT_TRUE(cell.has_value());
    EXPECT_EQ(cell->m_file, 0);
    EXPECT_EQ(cell->m_record, r);
  }
  EXPECT_EQ(image->At(5, 30), RecordStatusColour(RecordStatus::CopyA));  // the second row
  EXPECT_EQ(TapeMapCellAt(tape, 5, 30)->m_file, 1);
  EXPECT_FALSE(TapeMapCellAt(tape, 6 * 24 + 5, 5).has_value());        // past the last record
  EXPECT_FALSE(TapeMapCellAt(tape, 5, kTapeMapSpeedTop).has_value());  // the graphs
  // Colours tell the readings apart.
  for (int a = 0; a < 5; ++a) {
    for (int b = a + 1; b < 5; ++b) {
      EXPECT_NE(RecordStatusColour(static_cast<RecordStatus>(a)),
                RecordStatusColour(static_cast<RecordStatus>(b)));
    }
  }
}

TEST(TapeMap, SpeedAndLevelAlongTheTape) {
  RecoveredTape tape;
  tape.m_seconds = 10.0;
  tape.m_mapStepSeconds = 1.0;
  for (int i = 0; i < 10; ++i) {
    TapeMapPoint point;
    point.m_level = 0.5f;
    point.m_speedPercent = i < 5 ? 0.0f : 10.0f;  // half way the tape runs 10 % fast
    point.m_followed = 1.0f;
    tape.m_map.push_back(point);
  }
  auto image = std::make_unique<TapeMapImage>();
  DrawTapeMap(tape, *image);
  const int centre = (kTapeMapSpeedTop + kTapeMapSpeedBottom) / 2;
  const int fast = centre - 16;  // 10 % of the 20 % either side of 32 rows
  const Rgb speed = image->At(30, centre);
  EXPECT_EQ(image->At(570, fast), speed);
  EXPECT_NE(image->At(570, centre), speed);
  const int half = kTapeMapLevelBottom - (kTapeMapLevelBottom - kTapeMapLevelTop) / 2;
  EXPECT_NE(image->At(300, half), image->At(300, half - 10));
}

}  // namespace
}  // namespace tavlin
