#include "archive/PulseTap.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace tavlin {

namespace {

constexpr double kCentreHz = 10.0;        // the centre line follows slower than this
constexpr double kPeakSeconds = 0.05;     // the peak decays to 1/e over this
constexpr double kHysteresis = 0.1;       // of the recent peak
constexpr double kQuietestChange = 0.01;  // of full scale: below, nothing changes

}  // namespace

PulseTap::PulseTap(SampleSource& source, PulseSink sink)
    : m_source(source),
      m_sink(std::move(sink)),
      m_meanStep(1.0 - std::exp(-2.0 * std::numbers::pi * kCentreHz / source.SampleRate())),
      m_peakDecay(std::exp(-1.0 / (kPeakSeconds * source.SampleRate()))) {}

size_t PulseTap::Read(std::span<float> out) {
  const size_t n = m_source.Read(out);
  for (size_t i = 0; i < n; ++i) Add(out[i]);
  return n;
}

void PulseTap::Add(float sample) {
  m_mean += (sample - m_mean) * m_meanStep;
  const double value = sample - m_mean;
  m_peak = std::max(std::fabs(value), m_peak * m_peakDecay);
  const double threshold = std::max(kHysteresis * m_peak, kQuietestChange);
  ++m_run;
  const int level = value > threshold ? 1 : value < -threshold ? -1 : m_level;
  if (level == m_level) return;
  if (m_level == 0) {
    // The stretch before the first change is at the other level.
    m_firstHigh = level < 0;
  }
  m_sink(m_run);
  m_run = 0;
  m_level = level;
}

void PulseTap::Finish() {
  if (m_run > 0) m_sink(m_run);
  m_run = 0;
}

}  // namespace tavlin
