#pragma once
// The pulses of a recording as the decoder reads it: a sample source put
// between the recording and the decoder passes every sample on unchanged and
// notes where the signal changes level, so the signal-level copy is made of
// the very samples the decoder saw, in the same pass.
//
// A level change is a crossing of the centre line (a slowly following mean,
// so a DC shift moves it) by more than a tenth of the recent peak, so noise
// on a silent stretch makes no pulses.

#include <cstdint>
#include <span>

#include "archive/CswSignal.h"
#include "audio/SampleSource.h"

namespace tavlin {

class PulseTap final : public SampleSource {
 public:
  explicit PulseTap(SampleSource& source);

  double SampleRate() const override { return m_source.SampleRate(); }
  int64_t Length() const override { return m_source.Length(); }
  size_t Read(std::span<float> out) override;

  // The pulses so far, the last stretch (up to the end read) included.
  SignalPulses Pulses() const;

 private:
  void Add(float sample);

  SampleSource& m_source;
  SignalPulses m_signal;
  double m_mean = 0;
  double m_meanStep;   // how fast the centre line follows
  double m_peak = 0;   // the recent peak, decaying
  double m_peakDecay;  // per sample
  int m_level = 0;     // -1 low, +1 high, 0 not yet known
  uint32_t m_run = 0;  // samples since the last change
};

}  // namespace tavlin
