// A record that a recording damaged in both of its copies is repaired with
// the bit recognition workbench from another recording of the same tape, and
// "Store FIAD" then stores the corrected file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "core/Host.h"
#include "debug/RecordRepair.h"
#include "decode/WavReader.h"
#include "decode/WaveTables.h"
#include "session/Conversion.h"
#include "session/Session.h"
#include "synth/SaveWav.h"

namespace tavlin {
namespace {

constexpr int kRecords = 3;
constexpr int kDamagedRecord = 2;
constexpr int kDamagedByte = 10;  // 0x5A on the tape, 0x9A in the damaged recording

using Bytes = std::vector<uint8_t>;

// The FIAD's data: record r, byte i (1-based).
int DataByte(int record, int i) {
  if (record == kDamagedRecord && i == kDamagedByte) return 0x5A;
  return (record * 29 + i * 13) & 0xFF;
}

// A program FIAD holding the three records: one sector, kRecords x 64 bytes used.
Fiad MakeSlot() {
  Bytes image;
  for (int r = 1; r <= kRecords; ++r) {
    for (int i = 1; i <= 64; ++i) image.push_back(static_cast<uint8_t>(DataByte(r, i)));
  }
  return ProgramFiad("GAME", image);
}

Bytes Stream(const TuningSettings& settings, const Fiad& slot) {
  Bytes out;
  const Outcome done = StreamWav(settings, slot, [&out](std::span<const uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
  });
  EXPECT_TRUE(done) << done.Message();
  return out;
}

// Where the cell of data bit `bit` (1..512) of a record's copy lies in a
// recording written from a FIAD: after the leader, the first data mark and
// the count twice, each copy is 8 zero bytes, the mark, 64 bytes, checksum.
int64_t DataBitOffset(int record, int copy, int bit) {
  const int64_t cell = 6144 + 8 + 16 + (record - 1) * 2 * 592 + copy * 592 + 64 + 8 + (bit - 1);
  return kWavHeaderBytes + 32 * cell;
}

class RepairHost : public Host {
 public:
  bool m_store = false;  // how the Debug window is left
  int m_debugWindows = 0;
  std::vector<std::string> m_messages;
  std::vector<std::string> m_names;
  bool RunDebugWindow(bool) override {
    ++m_debugWindows;
    return m_store;
  }
  std::optional<std::string> AskText(const std::string& title, const std::string&,
                                     const std::string&) override {
    m_names.push_back(title);
    return "REPAIRED";
  }
  void ShowMessage(const std::string& title, const std::string& text) override {
    m_messages.push_back(title + "|" + text);
  }
};

TEST(BitRecognitionRepair, ARecordBadInBothCopiesIsRepairedFromAnotherRecording) {
  auto session = CreateSession();
  const Bytes good = Stream(session->m_settings, MakeSlot());
  // In both copies the byte's first two bits, a zero and a one, are rewritten
  // as a one and a zero (0x5A becomes 0x9A): the checksum no longer fits, and
  // every later cell still starts on the level it expects.
  Bytes damaged = good;
  const WaveTable& table = GetWaveTable(WaveTableId::Sine);
  for (int copy = 0; copy < 2; ++copy) {
    const int64_t first = DataBitOffset(kDamagedRecord, copy, 8 * kDamagedByte - 7);
    const bool high = good[first + 16] > 128;  // the zero's level: the polarity here
    const WaveRow& one = table[high ? 2 : 3];
    const WaveRow& zero = table[high ? 0 : 1];
    std::copy(one.begin(), one.end(), damaged.begin() + first);
    std::copy(zero.begin(), zero.end(), damaged.begin() + first + 32);
  }

  // A Debug conversion of the damaged recording, left with "OK".
  RepairHost host;
  session->m_run.m_gatherDebug = true;
  session->m_run.m_wavPath = "/recordings/damaged.wav";
  {
    WavReader reader;
    reader.OpenMemory(damaged);
    RunConversionOn(*session, host, reader);
  }
  const DebugCapture& capture = session->m_capture;
  ASSERT_EQ(host.m_debugWindows, 1);
  ASSERT_EQ(capture.m_capturedCount, kRecords);
  ASSERT_EQ(capture.m_recordState[kDamagedRecord], RecordState::Bad);
  ASSERT_EQ(capture.m_recordState[1], RecordState::Ok);
  ASSERT_EQ(capture.m_recordBytes[kDamagedRecord][kDamagedByte], 0x9A);
  const int32_t copyA = capture.m_copyAFilePos[kDamagedRecord];
  ASSERT_NEAR(copyA, DataBitOffset(kDamagedRecord, 0, 1), 4);

  // The intact recording of the same tape is loaded, and the record opened.
  const test::TempDir dir;
  const auto goodPath = dir.Path() / "good.wav";
  std::ofstream(goodPath, std::ios::binary)
      .write(reinterpret_cast<const char*>(good.data()), static_cast<std::streamsize>(good.size()));
  session->m_run.m_wavPath = goodPath.string();
  WavReader wav;
  ASSERT_TRUE(OpenBitRecognition(RepairBenchOf(*session), host, wav, session->m_run.Recording(),
                                 kDamagedRecord));
  EXPECT_EQ(capture.m_recordState[kDamagedRecord], RecordState::Unknown);

  // 513 boundaries, each within a few samples of its cell.
  const auto& positions = session->m_repair.m_bitPositions;
  EXPECT_EQ(positions[1], copyA);
  for (int k = 2; k <= 513; ++k) {
    const int64_t cellEnd = DataBitOffset(kDamagedRecord, 0, 1) + 32 * (k - 1);
    ASSERT_NEAR(positions[k], cellEnd, 6) << "boundary " << k;
  }

  ScanAllBits(RepairBenchOf(*session), wav);
  wav.Close();
  for (int i = 1; i <= 64; ++i) {
    EXPECT_EQ(capture.m_recordBytes[kDamagedRecord][i], DataByte(kDamagedRecord, i)) << i;
  }

  // "Store FIAD" from the Project menu's Debug window.
  host.m_store = true;
  DebugCommand(*session, host);
  const int slot = FindSlotByName(session->m_fiads, "REPAIRED");
  ASSERT_GE(slot, 1);
  const Fiad& stored = session->m_fiads.m_slots[slot].m_fiad;
  EXPECT_EQ(stored.m_sectors, 1);
  EXPECT_EQ(stored.m_eofOffset, kRecords * 64);
  for (int r = 1; r <= kRecords; ++r) {
    for (int i = 1; i <= 64; ++i) {
      EXPECT_EQ(DataByte(stored, 64 * (r - 1) + i - 1), DataByte(r, i)) << r << ":" << i;
    }
  }
}

// The Project menu's Debug command stores only on "Store FIAD", and then
// exactly CapturedCount records of the capture, whatever the tape said.
TEST(BitRecognitionRepair, DebugCommandStoresExactlyTheCapturedRecords) {
  struct Case {
    bool m_store;
    int m_capturedCount;
    int m_tapeCount;
  };
  const Case cases[] = {{false, 4, 4}, {true, 4, 4}, {true, 2, 5}, {true, 6, 3}, {true, 0, 3}};
  for (const Case& c : cases) {
    auto session = CreateSession();
    RepairHost host;
    host.m_store = c.m_store;
    session->m_capture.m_capturedCount = static_cast<int16_t>(c.m_capturedCount);
    session->m_tape.m_block.m_recordCount = static_cast<int16_t>(c.m_tapeCount);
    for (int r = 1; r <= 8; ++r) {
      for (int i = 1; i <= 64; ++i) session->m_capture.m_recordBytes[r][i] = DataByte(r, i);
    }
    DebugCommand(*session, host);
    EXPECT_EQ(host.m_debugWindows, 1);
    const int slot = FindSlotByName(session->m_fiads, "TAPE1");
    if (!c.m_store) {
      EXPECT_EQ(slot, -1);
      continue;
    }
    ASSERT_GE(slot, 1) << c.m_capturedCount;
    const Fiad& stored = session->m_fiads.m_slots[slot].m_fiad;
    const int bytes = c.m_capturedCount * 64;
    EXPECT_EQ(stored.m_sectors, (bytes + 255) / 256) << c.m_capturedCount;
    EXPECT_EQ(stored.m_eofOffset, bytes % 256) << c.m_capturedCount;
    for (int r = 1; r <= c.m_capturedCount; ++r) {
      for (int i = 1; i <= 64; ++i) {
        ASSERT_EQ(DataByte(stored, 64 * (r - 1) + i - 1), DataByte(r, i)) << r << ":" << i;
      }
    }
  }
}

}  // namespace
}  // namespace tavlin
