#pragma once
// TZX tape files. Tavlin writes a TI tape as TZX 1.20: for each file its
// leader as a pure tone (0x12), the rest as pulse sequences (0x13, at most 255
// pulses a block), a zero one pulse of the cell's length and a one two of
// half of it, in T-states of 3.5 MHz; pauses (0x20) between the files and
// after the last; an archive-info block (0x32) first that names the programs
// and the program that wrote the tape. The writer streams: the tape is never
// held whole.
//
// A TZX from elsewhere is first walked block by block here (every length
// tested against the file, so that a damaged file is refused with the block
// and the byte where it goes wrong), then read by libspectrum, which knows
// every block's pulses (0x10-0x15, 0x18, 0x19, pauses, groups, loops).

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Outcome.h"
#include "tape/TapeModel.h"
#include "tapefile/PulseSource.h"

namespace tavlin {

// --- The layout ------------------------------------------------------------
inline constexpr std::string_view kTzxSignature = "ZXTape!\x1A";
inline constexpr int kTzxMajor = 1;
inline constexpr int kTzxMinor = 20;
inline constexpr int kTzxHeaderBytes = 10;     // the signature and the version
inline constexpr int64_t kTzxClock = 3500000;  // T-states a second
inline constexpr int kTzxMaxSequence = 255;    // pulses of one 0x13 block
inline constexpr int kTzxTicksPerMs = kTzxClock / 1000;
inline constexpr int kTzxMaxPauseMs = 65535;  // a 0x20 block's word
enum TzxBlockId : uint8_t {
  kTzxStandardSpeed = 0x10,
  kTzxTurboSpeed = 0x11,
  kTzxPureTone = 0x12,
  kTzxPulseSequence = 0x13,
  kTzxPureData = 0x14,
  kTzxDirectRecording = 0x15,
  kTzxCswRecording = 0x18,
  kTzxGeneralisedData = 0x19,
  kTzxPause = 0x20,
  kTzxGroupStart = 0x21,
  kTzxGroupEnd = 0x22,
  kTzxText = 0x30,
  kTzxMessage = 0x31,
  kTzxArchiveInfo = 0x32,
};
// The archive-info texts Tavlin writes.
inline constexpr uint8_t kTzxInfoTitle = 0x00;
inline constexpr uint8_t kTzxInfoComment = 0xFF;

// The file starts as a TZX file.
bool HasTzxSignature(std::span<const uint8_t> head);

// --- Writing -----------------------------------------------------------------
struct TzxInfo {
  std::string m_title;    // the programs on the tape: "HANGMAN, CHECKERS"
  std::string m_comment;  // "Written by Tavlin 0.97b"
};

// Writes `tape` as a TZX file into `sink`. Every edge of a file after its
// leader lies on the T-state nearest its true time; the leader's tone has one
// pulse length (the cell's, rounded), and each pause brings the tape back to
// within half a millisecond of its true time, so nothing drifts however long
// the tape.
void WriteTzx(const TapeModel& tape, const TzxInfo& info, const ByteSink& sink);

// --- Reading -----------------------------------------------------------------
// One block of a TZX file as the walk found it.
struct TzxBlock {
  uint8_t m_id = 0;
  int64_t m_offset = 0;                   // of its ID byte
  int64_t m_length = 0;                   // the whole block, ID included
  int64_t m_pulses = 0;                   // 0x12, 0x13: its pulses
  int64_t m_shortest = 0, m_longest = 0;  // 0x12, 0x13: its pulse lengths in T-states
  int64_t m_pauseMs = 0;                  // 0x20
  int64_t m_ticks = 0;                    // 0x12, 0x13, 0x20: how long it plays, in T-states
  std::string m_text;                     // 0x21, 0x30, 0x31, 0x32: what it says
};

// Walks the blocks of a whole TZX file; fails, naming the block and the byte,
// when one is cut short, runs past the end, has no pulses or is of an unknown
// kind whose length does not fit.
Outcome ReadTzxBlocks(std::span<const uint8_t> bytes, std::vector<TzxBlock>& blocks);

// "pulse sequence", "pure tone", ...: a block ID in words.
std::string TzxBlockName(uint8_t id);

// The blocks in lines for `info`: a run of blocks of one kind in one line.
std::vector<std::string> DescribeTzxBlocks(std::span<const TzxBlock> blocks);

// The most pulses (and steps without one) a TZX is read for: a tape of loops
// that never ends is refused instead of read for ever.
inline constexpr int64_t kTzxMostSteps = int64_t{1} << 26;

// The pulses of a TZX file read whole into memory (tape files are compact:
// two bytes a pulse at most).
class TzxPulses final : public PulseSource {
 public:
  ~TzxPulses() override;
  // Walks and reads `bytes` (kept); fails with the walk's or libspectrum's reason.
  static Outcome Open(std::vector<uint8_t> bytes, std::unique_ptr<TzxPulses>& pulses,
                      int64_t mostSteps = kTzxMostSteps);

  int64_t TicksPerSecond() const override { return kTzxClock; }
  Outcome Read(std::span<FilePulse> out, size_t& got) override;
  Outcome Rewind() override;
  const std::vector<TzxBlock>& Blocks() const { return m_blocks; }

 private:
  struct Tape;
  TzxPulses() = default;

  std::vector<uint8_t> m_bytes;
  std::vector<TzxBlock> m_blocks;
  std::unique_ptr<Tape> m_tape;
  int64_t m_mostSteps = kTzxMostSteps;
  int64_t m_steps = 0;
  int64_t m_pending = 0;           // ticks without an edge, to go into the next pulse
  int m_level = -kTapeFirstLevel;  // the first pulse as the tape model starts
  bool m_ended = false;
};

}  // namespace tavlin
