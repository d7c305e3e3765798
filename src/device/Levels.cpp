#include "device/Levels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tavlin {

namespace {

constexpr double kFullScale = 32768.0;
constexpr double kNoSignal = 0.0031622776601683794;  // kNoSignalDb as an amplitude

}  // namespace

std::string_view LevelHintText(LevelHint hint) {
  switch (hint) {
    case LevelHint::NoSignal:
      return "no signal: is the tape playing, and the cable in the line input?";
    case LevelHint::TooQuiet:
      return "too quiet: turn the deck's volume (or the input level) up";
    case LevelHint::Good:
      return "level good";
    case LevelHint::Clipping:
      return "clipping: turn the deck's volume (or the input level) down";
  }
  return "";
}

double ToDb(double amplitude) {
  return amplitude > 1e-6 ? 20.0 * std::log10(amplitude) : -120.0;
}

LevelMeter::LevelMeter(int rate)
    : m_blockFrames(std::max<int64_t>(1, std::llround(kLevelBlockSeconds * rate))) {}

void LevelMeter::Add(std::span<const int16_t> frames, int channels) {
  const auto width = static_cast<size_t>(channels);
  for (size_t at = 0; at + width <= frames.size(); at += width) {
    int loudest = 0;
    for (size_t c = 0; c < width; ++c) loudest = std::max(loudest, std::abs(int{frames[at + c]}));
    m_open.m_peak = std::max(m_open.m_peak, loudest);
    m_open.m_clipped = m_open.m_clipped || loudest >= kClipSample;
    m_squares += static_cast<double>(loudest) * loudest;
    ++m_frames;
    if (++m_inBlock == m_blockFrames) CloseBlock();
  }
}

void LevelMeter::CloseBlock() {
  m_newest = (m_newest + 1) % m_blocks.size();
  m_blocks[m_newest] = m_open;
  m_lastRms = std::sqrt(m_squares / static_cast<double>(m_inBlock)) / kFullScale;
  m_loudestRms = std::max(m_loudestRms, m_lastRms);
  const double floor =
      std::max(kNoSignal, m_loudestRms * std::pow(10.0, -kSilenceBelowLoudestDb / 20.0));
  if (m_lastRms >= floor) m_soundUntil = m_frames;
  m_open = {};
  m_squares = 0;
  m_inBlock = 0;
}

LevelReading LevelMeter::Reading() const {
  int peak = m_open.m_peak;
  bool clipped = m_open.m_clipped;
  for (const Block& block : m_blocks) {
    peak = std::max(peak, block.m_peak);
    clipped = clipped || block.m_clipped;
  }
  LevelReading reading;
  reading.m_peakDb = ToDb(peak / kFullScale);
  reading.m_rmsDb = ToDb(m_lastRms);
  if (clipped) {
    reading.m_hint = LevelHint::Clipping;
  } else if (reading.m_peakDb < kNoSignalDb) {
    reading.m_hint = LevelHint::NoSignal;
  } else if (reading.m_peakDb < kTooQuietDb) {
    reading.m_hint = LevelHint::TooQuiet;
  } else {
    reading.m_hint = LevelHint::Good;
  }
  return reading;
}

}  // namespace tavlin
