// Play's tape: the FIADs one after another with the pause between them, the
// very samples Save As WAV draws, handed to the output; Stop ends it at once.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "../core/FiadTestFiles.h"
#include "SoundFixtures.h"
#include "synth/SaveWav.h"

namespace tavlin::test {
namespace {

FiadSlot Slot(const char* name, int records, int (*byte)(int)) {
  FiadSlot slot;
  slot.m_used = true;
  slot.m_fiad = ProgramFiad(name, RecordImage(records, byte));
  return slot;
}

FiadList TwoFiads() {
  FiadList list;
  list.m_slots[1] = Slot("FIRST", 3, [](int i) { return i * 5; });
  list.m_slots[2] = Slot("SECOND", 1, [](int i) { return 255 - i; });
  return list;
}

TEST(PlayTape, TheFiadsInTheirOrderWithThePauseBetweenThem) {
  const FiadList list = TwoFiads();
  TapeModel tape;
  ASSERT_TRUE(PlayTapeOf(list, {2, 1}, tape));
  ASSERT_EQ(tape.m_files.size(), 2u);
  EXPECT_EQ(tape.m_files[0].m_data, TapeFileOf(list.m_slots[2].m_fiad).m_data);
  EXPECT_EQ(tape.m_files[1].m_data, TapeFileOf(list.m_slots[1].m_fiad).m_data);
  EXPECT_EQ(tape.m_pauseCells, TapePauseCells(kPlayPauseSeconds));

  // What the output gets is the recording Save As WAV writes, sample for sample.
  std::vector<uint8_t> wav;
  ASSERT_TRUE(
      StreamTapeWav(PlayWaveTable(TuningSettings{}), tape, [&wav](std::span<const uint8_t> bytes) {
        wav.insert(wav.end(), bytes.begin(), bytes.end());
      }));
  const std::vector<int16_t> played = PlayedSamples(tape);
  ASSERT_EQ(played.size() + kWavHeaderBytes, wav.size());
  for (size_t k = 0; k < played.size(); ++k) {
    ASSERT_EQ(played[k], (wav[kWavHeaderBytes + k] - 128) * 256) << k;
  }
}

TEST(PlayTape, RefusesWhatCannotBePlayed) {
  FiadList list = TwoFiads();
  list.m_slots[3] = Slot("LONG", 260, [](int i) { return i; });
  TapeModel tape;
  const Outcome long_ = PlayTapeOf(list, {1, 3}, tape);
  EXPECT_FALSE(long_);
  EXPECT_EQ(long_.Message().rfind("LONG: This FIAD needs 260 records, but a tape can announce", 0),
            0u)
      << long_.Message();
  EXPECT_EQ(PlayTapeOf(list, {}, tape).Message(), "No FIAD was chosen to play.");
}

TEST(PlayTape, StopEndsThePlayingAtOnce) {
  TapeModel tape;
  tape.m_files.push_back(PatternFile(4, 1));
  auto played = std::make_shared<MemoryPlayed>();
  MemoryPlayback stream("out", TapePlayFormat(), 1, played);
  TapePlayer player(stream, PlayWaveTable(TuningSettings{}), tape);
  player.Start();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(player.Running());
  EXPECT_GT(player.PlayedSeconds(), 0);
  EXPECT_GT(player.LevelDb(), -20);
  player.Stop();
  EXPECT_TRUE(player.Finish());
  EXPECT_TRUE(player.Stopped());
  EXPECT_FALSE(player.Running());
  EXPECT_LT(player.PlayedSeconds(), 2.0);
  EXPECT_NEAR(player.TotalSeconds(), tape.Cells() * kCellSamples / double(kSampleRate), 1e-9);
}

}  // namespace
}  // namespace tavlin::test
