#pragma once
// The pulses of a recording as the decoder reads it: a sample source put
// between the recording and the decoder passes every sample on unchanged and
// hands on the length of every stretch between two level changes, so the
// signal-level copy is made of the very samples the decoder saw, in the same
// pass.
//
// A level change is a crossing of the centre line (a slowly following mean,
// so a DC shift moves it) by more than a tenth of the recent peak, so noise
// on a silent stretch makes no pulses.

#include <cstdint>
#include <functional>
#include <span>

#include "audio/SampleSource.h"

namespace tavlin {

class PulseTap final : public SampleSource {
 public:
  using PulseSink = std::function<void(uint32_t samples)>;
  PulseTap(SampleSource& source, PulseSink sink);

  double SampleRate() const override { return m_source.SampleRate(); }
  int64_t Length() const override { return m_source.Length(); }
  size_t Read(std::span<float> out) override;

  // The recording is over: the last stretch (up to the end read) goes out.
  void Finish();
  // The first stretch was at the high level.
  bool FirstHigh() const { return m_firstHigh; }

 private:
  void Add(float sample);

  SampleSource& m_source;
  PulseSink m_sink;
  double m_mean = 0;
  double m_meanStep;   // how fast the centre line follows
  double m_peak = 0;   // the recent peak, decaying
  double m_peakDecay;  // per sample
  int m_level = 0;     // -1 low, +1 high, 0 not yet known
  bool m_firstHigh = false;
  uint32_t m_run = 0;  // samples since the last change
};

}  // namespace tavlin
