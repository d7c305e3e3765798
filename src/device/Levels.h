#pragma once
// How loud a capture is, and what to do about it: the meter's reading over
// the last second, the hint that goes with it, and the test of a stretch
// for silence that ends a capture after its last file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace tavlin {

// Peaks, in dB of full scale. A tape read best peaks between -12 and -3 dB;
// below kTooQuietDb the hiss of the input grows against the signal, below
// kNoSignalDb there is none to speak of.
inline constexpr double kTooQuietDb = -24.0;
inline constexpr double kNoSignalDb = -50.0;
// A sample this close to full scale was probably cut off by the input.
inline constexpr int kClipSample = 32700;

// The meter's stretches, and how many it looks back over.
inline constexpr double kLevelBlockSeconds = 0.1;
inline constexpr int kLevelBlocks = 10;

// A stretch is silence when it is this much quieter than the loudest so far
// (the tape's signal): tape hiss lies well below it, a leader never does.
inline constexpr double kSilenceBelowLoudestDb = 20.0;

enum class LevelHint : uint8_t { NoSignal, TooQuiet, Good, Clipping };

// What the meter says about a hint, the same words in every face.
std::string_view LevelHintText(LevelHint hint);

struct LevelReading {
  double m_peakDb = -120;  // the loudest sample of the last second
  double m_rmsDb = -120;   // the mean level of the last stretch
  LevelHint m_hint = LevelHint::NoSignal;
};

double ToDb(double amplitude);

class LevelMeter {
 public:
  explicit LevelMeter(int rate);

  // Frames, interleaved: every channel counts.
  void Add(std::span<const int16_t> frames, int channels);
  LevelReading Reading() const;
  // Frames taken so far, and the end of the last stretch that was not silence.
  int64_t Frames() const { return m_frames; }
  int64_t SoundUntil() const { return m_soundUntil; }

 private:
  void CloseBlock();

  int64_t m_blockFrames;
  struct Block {
    int m_peak = 0;
    bool m_clipped = false;
  };
  std::array<Block, kLevelBlocks> m_blocks{};
  size_t m_newest = 0;
  Block m_open;
  double m_squares = 0;  // of the open stretch, the loudest channel's sample
  int64_t m_inBlock = 0;
  double m_lastRms = 0;
  double m_loudestRms = 0;
  int64_t m_frames = 0;
  int64_t m_soundUntil = 0;
};

}  // namespace tavlin
