#pragma once
// Builds cassette recordings for the decoder tests: the bits of tape files
// from the tape model (leader, data mark, count twice, every record twice with
// its checksum), drawn by the WAV writer's renderer from a wave table, with
// the means to damage them (flip a bit, destroy a data mark, silence a stretch). Also a
// host that stops a run at a chosen poll, and helpers that run a conversion
// and predict the offsets the log reports.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Host.h"
#include "decode/WavReader.h"
#include "decode/WaveTables.h"
#include "session/Conversion.h"
#include "session/Session.h"
#include "synth/WaveRenderer.h"
#include "tape/TapeModel.h"

namespace tavlin::test {

inline constexpr int kRecordSize = kRecordBytes;
inline constexpr int kWavHeader = kWavHeaderBytes;
inline constexpr int kCell = kCellSamples;

using Record = std::array<uint8_t, kRecordSize>;

inline int Checksum(const Record& record);

// A record whose bytes follow a simple pattern, different for every record,
// in which nothing but a data mark looks like one: every byte is below 128
// and the last is 0, so no eight one bits follow each other in the data, and
// the checksum is never 255.
inline Record PatternRecord(int record) {
  Record bytes{};
  for (int i = 0; i < kRecordSize - 1; ++i) {
    bytes[i] = static_cast<uint8_t>((record * 37 + i * 11) & 0x7F);
  }
  if (Checksum(bytes) == 0xFF) bytes[0] ^= 1;
  return bytes;
}

inline int Checksum(const Record& record) {
  int sum = 0;
  for (uint8_t byte : record) sum += byte;
  return sum & 0xFF;
}

inline std::vector<uint8_t> Flatten(const std::vector<Record>& records) {
  std::vector<uint8_t> bytes;
  for (const Record& r : records) bytes.insert(bytes.end(), r.begin(), r.end());
  return bytes;
}

// The cells of a recording, one bit each, taken from the tape model and then
// open to damage, and where every part of each tape file begins (cell indexes).
class TapeBits {
 public:
  struct FileLayout {
    size_t m_leader = 0;
    size_t m_firstMark = 0;
    size_t m_count = 0;  // the first of the two count bytes
    // m_copyGap[r][0] and [1]: the first gap cell of copy A and copy B of record r (1-based).
    std::vector<std::array<size_t, 2>> m_copyGap;
    int m_leaderBytes = kLeaderBytes;
    size_t End() const { return m_end; }
    size_t m_end = 0;
    size_t Mark(int record, int copy) const {
      return m_leader + Cell(TapeCopyMarkCell(record, static_cast<TapeCopy>(copy), m_leaderBytes));
    }
    size_t DataBit(int record, int copy, int byte, int bit) const {
      return m_leader +
             Cell(TapeDataCell(record, static_cast<TapeCopy>(copy), byte, m_leaderBytes)) + bit;
    }
    size_t ChecksumCell(int record, int copy) const {
      return m_leader + Cell(TapeChecksumCell(record, static_cast<TapeCopy>(copy), m_leaderBytes));
    }
    static size_t Cell(int64_t cell) { return static_cast<size_t>(cell); }
  };

  void Byte(int value) {
    for (int bit = 7; bit >= 0; --bit) m_bits.push_back(static_cast<uint8_t>((value >> bit) & 1));
  }
  void Zeros(int bytes) {
    for (int i = 0; i < bytes; ++i) Byte(0);
  }

  // The cells of a tape, appended.
  void Append(const TapeModel& tape) {
    TapeCellStream cells(tape);
    std::array<TapeCell, 4096> chunk;
    while (const size_t n = cells.Read(chunk)) {
      for (size_t i = 0; i < n; ++i) m_bits.push_back(chunk[i] == TapeCell::One ? 1 : 0);
    }
  }

  // One tape file; `count` and `firstCount` are the two copies of the count
  // byte (-1: the number of records; `firstCount` -1: as `count`).
  FileLayout File(const std::vector<Record>& records, int count = -1, int firstCount = -1,
                  int leaderBytes = kLeaderBytes) {
    TapeFile file;
    file.m_data = Flatten(records);
    file.m_leaderBytes = leaderBytes;
    if (count >= 0) file.m_secondCount = static_cast<uint8_t>(count);
    if (firstCount >= 0 || count >= 0) {
      file.m_firstCount = static_cast<uint8_t>(firstCount >= 0 ? firstCount : count);
    }
    FileLayout layout;
    layout.m_leaderBytes = leaderBytes;
    layout.m_leader = m_bits.size();
    layout.m_firstMark = layout.m_leader + FileLayout::Cell(TapeMarkCell(leaderBytes));
    layout.m_count = layout.m_leader + FileLayout::Cell(TapeCountCell(leaderBytes));
    layout.m_copyGap.resize(records.size() + 1);
    for (int r = 1; r <= static_cast<int>(records.size()); ++r) {
      for (TapeCopy copy : {TapeCopy::A, TapeCopy::B}) {
        layout.m_copyGap[r][static_cast<int>(copy)] =
            layout.m_leader + FileLayout::Cell(TapeCopyCell(r, copy, leaderBytes));
      }
    }
    layout.m_end = layout.m_leader + FileLayout::Cell(file.Cells());
    TapeModel tape;
    tape.m_files.push_back(std::move(file));
    Append(tape);
    return layout;
  }

  void Flip(size_t cell) { m_bits.at(cell) ^= 1; }

  // True when eight one bits follow each other somewhere in cells [from, to).
  bool HasMarkBetween(size_t from, size_t to) const {
    int run = 0;
    for (size_t cell = from; cell < to && cell < m_bits.size(); ++cell) {
      run = m_bits[cell] ? run + 1 : 0;
      if (run == 8) return true;
    }
    return false;
  }
  void Set(size_t cell, int value) { m_bits.at(cell) = static_cast<uint8_t>(value); }

  std::vector<uint8_t> m_bits;
};

// The samples of the cells, drawn by the program's own WaveRenderer: a zero is
// one half-wave over the whole cell and turns the level over, a one is a whole
// wave. `m_rows` keeps the row (1..4) each cell was drawn from.
struct Rendered {
  std::vector<uint8_t> m_samples;
  std::vector<uint8_t> m_rows;
};

inline Rendered Render(const TapeBits& tape, WaveTableId tableId = WaveTableId::Sine) {
  std::vector<TapeCell> cells;
  cells.reserve(tape.m_bits.size());
  Rendered out;
  out.m_rows.reserve(tape.m_bits.size());
  int level = kTapeFirstLevel;
  for (uint8_t bit : tape.m_bits) {
    cells.push_back(bit ? TapeCell::One : TapeCell::Zero);
    out.m_rows.push_back(static_cast<uint8_t>(WaveRowOf(cells.back(), level)));
    level = LevelAfter(cells.back(), level);
  }
  TapeCellSpan source(cells);
  WaveRenderer renderer(GetWaveTable(tableId), source);
  out.m_samples.resize(cells.size() * kCell);
  const size_t drawn = renderer.Render(out.m_samples);
  EXPECT_EQ(drawn, out.m_samples.size());
  return out;
}

// A tape recording as a WAV file. Without the tag the "data" chunk id is
// spelt "DATA", which the run does not recognise.
inline std::vector<uint8_t> WavFile(const std::vector<uint8_t>& samples, bool dataTag = true) {
  const auto header = Pcm8MonoWavHeader(kSampleRate, static_cast<uint32_t>(samples.size()));
  std::vector<uint8_t> file(header.size() + samples.size());
  std::copy(header.begin(), header.end(), file.begin());
  std::copy(samples.begin(), samples.end(), file.begin() + kWavHeader);
  if (!dataTag) std::copy_n("DATA", 4, file.begin() + 36);
  return file;
}

// A WAV file of one tape file of `records` pattern records, damaged by
// `damage` before it is rendered, with a tenth of a second of silence after it.
using Damage = void (*)(TapeBits&, const TapeBits::FileLayout&);
inline std::vector<uint8_t> PatternTapeWav(int records, WaveTableId table = WaveTableId::Square,
                                           Damage damage = nullptr);

inline void Silence(std::vector<uint8_t>& samples, size_t from, size_t count) {
  for (size_t i = from; i < from + count && i < samples.size(); ++i) samples[i] = 128;
}
inline void AddSilence(std::vector<uint8_t>& samples, size_t count) {
  samples.insert(samples.end(), count, 128);
}

inline std::vector<uint8_t> PatternTapeWav(int records, WaveTableId table, Damage damage) {
  TapeBits tape;
  std::vector<Record> data;
  for (int r = 1; r <= records; ++r) data.push_back(PatternRecord(r));
  const TapeBits::FileLayout layout = tape.File(data);
  if (damage != nullptr) damage(tape, layout);
  Rendered rendered = Render(tape, table);
  AddSilence(rendered.m_samples, 4410);
  return WavFile(rendered.m_samples);
}

// The offset of the first sample after `cell`. On a Square recording every
// cell boundary is a clean crossing of the centre line between the last sample
// of one cell and the first of the next, and nothing else looks like a cell
// end, so the decoder delivers each bit at a fixed distance after this offset:
// Wave Midpoint sees the crossing one sample later (read offset + 2), the "DC
// Offset" method at once (read offset + 1).
inline int64_t CellEndOffset(size_t cell, int64_t samplesStart = kWavHeader) {
  return samplesStart + static_cast<int64_t>(cell + 1) * kCell;
}
inline constexpr int64_t kMidpointDelay = 2;
inline constexpr int64_t kDcOffsetDelay = 1;

// The texts the run writes.
inline std::string SearchLines(int64_t position, const std::string& name = "tape.wav") {
  return "\r\nWav File:" + name + "\r\nPosition:" + std::to_string(position) +
         "\r\nLocating File sync\r\n";
}
inline const std::string kEndOfWav = "\r\n\r\nEnd of Wav File\r\n\r\n";

// The log lines of a file read without trouble, from its first data mark to
// the store.
inline std::string CleanFileLog(int records, const std::string& fiadName) {
  std::string log = "Reading Qty of Records.\r\nFind Data Mark. ";
  for (int r = 1; r <= records; ++r) {
    log += "\r\nRec #" + std::to_string(r) + " copy A. #" + std::to_string(r) + " OK ";
    if (r < records)
      log += "Find Data Mark. Skip Rec #" + std::to_string(r) + " copy B. Find Data Mark. ";
  }
  return log + "\r\nFinished.\r\n\r\nFIAD stored as: " + fiadName + "\r\n\r\n";
}

// A host for conversion runs: it keeps the messages and the log as shown,
// answers the Debug window, and presses Stop at a chosen poll.
class RunHost : public Host {
 public:
  int m_stopAtPoll = -1;  // PollRun call (1-based) that reports Stop; -1 never
  bool m_statusTicked = false;
  bool m_monitorTicked = false;
  bool m_storeFromDebug = false;    // RunDebugWindow's answer
  std::string m_fiadName = "GAME";  // the answer to the name question of a Debug store

  int m_polls = 0;
  int m_debugWindows = 0;
  std::vector<std::string> m_messages;  // "title|text"
  std::string m_shownLog;
  std::vector<std::string> m_calls;  // status/monitor window calls, in order

  RunPoll PollRun() override {
    ++m_polls;
    RunPoll poll;
    poll.m_stop = m_polls == m_stopAtPoll;
    poll.m_statusTicked = m_statusTicked;
    poll.m_monitorTicked = m_monitorTicked;
    return poll;
  }
  void ShowLog(const std::string& log) override { m_shownLog = log; }
  void ShowMessage(const std::string& title, const std::string& text) override {
    m_messages.push_back(title + "|" + text);
  }
  std::optional<std::string> AskText(const std::string& title, const std::string&,
                                     const std::string&) override {
    m_messages.push_back(title + "|?");
    return m_fiadName;
  }
  bool RunDebugWindow(bool) override {
    ++m_debugWindows;
    return m_storeFromDebug;
  }
  void OpenStatusWindow() override { m_calls.push_back("OpenStatus"); }
  void CloseStatusWindow() override { m_calls.push_back("CloseStatus"); }
  void ShowStatusFileSize(const std::string& text) override {
    m_calls.push_back("FileSize " + text);
  }
  void OpenMonitorWindow() override { m_calls.push_back("OpenMonitor"); }
  void CloseMonitorWindow() override { m_calls.push_back("CloseMonitor"); }
};

// A conversion of a recording held in memory, as if it were loaded from
// "tape.wav".
struct Conversion {
  RunResult m_result;
  std::string m_log;
};

inline Conversion Convert(Session& session, Host& host, const std::vector<uint8_t>& wavFile,
                          const std::string& name = "tape.wav") {
  session.m_run.m_wavPath = "/recordings/" + name;
  WavReader reader;
  reader.OpenMemory(wavFile);
  Conversion out;
  out.m_result = RunConversionOn(session, host, reader);
  out.m_log = session.m_log.Text();
  return out;
}

// The data bytes of a stored FIAD (records x 64 bytes after its header).
inline std::vector<uint8_t> FiadData(const Session& session, const std::string& name, int records) {
  const int slot = FindSlotByName(session.m_fiads, name);
  std::vector<uint8_t> bytes;
  if (slot < 0) return bytes;
  const Fiad& fiad = session.m_fiads.m_slots[slot].m_fiad;
  for (size_t i = 0; i < static_cast<size_t>(records) * kRecordSize; ++i) {
    bytes.push_back(DataByte(fiad, i));
  }
  return bytes;
}

}  // namespace tavlin::test
