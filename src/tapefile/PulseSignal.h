#pragma once
// The pulses of a tape file as the signal the decoders read, at a sample
// rate: every pulse a half-wave at its level, rising and falling over half a
// cell as a tape head's signal does, and held however long it lasts (a pause
// holds the level, as a player of tape files holds it: a step back to the
// centre line after the last half-wave would look like the start of a bit).
// A file's clock is taken relative to its leader, as the computer reads a
// tape: the mean pulse of each leader is one bit cell, so a TZX of odd pulse
// units (or a CSW of a tape that ran fast) is read with the same decision
// rules as a recording of the right speed. Without a leader the file's own
// clock holds. The signal is drawn the way up the computer writes a tape,
// its first leader starting above the centre line (the decoders read a tape
// turned over less surely).

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "audio/SampleSource.h"
#include "audio/TapeImage.h"
#include "core/Outcome.h"
#include "tapefile/PulseSource.h"

namespace tavlin {

// A leader: so many pulses of one length in a row (a third of the computer's
// 6144; a record's data never holds more than 1100 pulses alike).
inline constexpr int64_t kLeaderPulses = 2048;
// The half-waves' height (of 1, full scale).
inline constexpr float kPulseAmplitude = 0.75f;

// From pulse `m_firstPulse` on, a bit cell lasts `m_ticksPerCell` ticks.
struct PulseClock {
  int64_t m_firstPulse = 0;
  double m_ticksPerCell = 0;
};

// Reads the pulses once and finds every leader; rewinds them after. A read
// that fails ends the search (the leaders before it are kept) and is returned.
Outcome FindLeaders(PulseSource& pulses, std::vector<PulseClock>& clocks);

// The shape of a pulse `length` samples long at sample `at` of it, 0..1.
float HalfWave(int64_t at, int64_t length, double ramp);

class PulseSignal final : public SampleSource {
 public:
  // Finds the leaders and the length (two passes over the pulses), then
  // stands at the first sample; a file damaged part way ends at the damage.
  // Fails when no pulse can be read. The pulses outlive the signal.
  static Outcome Open(PulseSource& pulses, int rate, std::unique_ptr<PulseSignal>& signal);

  double SampleRate() const override { return m_rate; }
  int64_t Length() const override { return m_length; }
  size_t Read(std::span<float> out) override;
  // A read of the file failed on the way (the signal ended there); Ok otherwise.
  const Outcome& Error() const { return m_error; }
  const std::vector<PulseClock>& Clocks() const { return m_clocks; }
  // The sample where the first leader begins (the length when there is none).
  int64_t FirstLeaderSample() const { return m_firstLeader; }

 private:
  PulseSignal(PulseSource& pulses, int rate) : m_pulses(pulses), m_rate(rate) {}
  // The sample where the pulse now taken ends; false at the end of the pulses.
  bool NextPulse();
  void Restart();

  PulseSource& m_pulses;
  int m_rate;
  int64_t m_length = 0;
  int64_t m_firstLeader = -1;
  int m_leaderLevel = 0;  // of the first leader's first pulse
  int m_upright = 1;      // -1: the file's levels are drawn turned over
  std::vector<PulseClock> m_clocks;
  Outcome m_error;
  std::array<FilePulse, 1024> m_buffer{};
  size_t m_have = 0, m_next = 0;
  bool m_ended = false;
  int64_t m_index = 0;       // pulses taken
  size_t m_clock = 0;        // the clock in force (index into m_clocks)
  double m_perTick = 0;      // samples a tick under it
  int64_t m_clockStart = 0;  // the sample where it took over
  int64_t m_clockTicks = 0;  // ticks since
  int64_t m_sample = 0;      // the next sample to produce
  int64_t m_pulseStart = 0;  // the sample where the current pulse began
  int64_t m_pulseEnd = 0;    // the sample where the current pulse ends
  double m_ramp = 0;         // the samples of a half-cell
  float m_value = 0;         // the current pulse's sample value
};

// The tape image (8-bit, 44100 Hz, mono WAV) of a tape file's pulses, in a
// nameless temporary file: what Start reads, with blank tape first (as a
// pause) where the first leader begins sooner than kTapeLeadInSeconds.
// `progress` runs 0..1 and may cancel.
TapeImage BuildPulseImage(PulseSource& pulses, const AudioProgress& progress = {});

}  // namespace tavlin
