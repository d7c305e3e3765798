#pragma once
// A tape channel for the Recover tests: a synthesised recording, turned into
// floats and passed through what cassettes and capture cables do to it --
// speed error, wow and flutter, dropouts, filtering, noise, clipping, DC
// shift and inverted polarity -- at any sample rate.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "core/TapeRecording.h"
#include "decode/TapeSignal.h"
#include "tape/TapeLayout.h"

namespace tavlin::test {

inline constexpr double kNoNoise = std::numeric_limits<double>::infinity();

// A stretch of tape without signal, in a record copy (copy 0 = A, 1 = B).
struct Dropout {
  int m_record = 1;  // 1-based
  int m_copy = 0;
  int m_dataBit = 200;  // where it starts: bit of the copy's data
  double m_ms = 0;
};

struct TapeCondition {
  const char* m_name = "";
  double m_rate = kSampleRate;  // of the recording made
  double m_speed = 0;           // +0.08: the tape runs 8 % fast
  double m_wow = 0;             // peak speed deviation at kWowHz
  double m_flutter = 0;         // peak speed deviation at kFlutterHz
  std::vector<Dropout> m_dropouts;
  double m_highPassHz = 0;  // one pole, as an AC-coupled input
  double m_bandLowHz = 0;   // two-pole band edges, as a worn head and amplifier
  double m_bandHighHz = 0;
  double m_snrDb = kNoNoise;  // white noise against the signal's power
  double m_clipGain = 0;      // amplified by this and clipped at full scale; 0 none
  double m_dc = 0;
  bool m_inverted = false;
  WaveTableId m_table = WaveTableId::Sine;
  double m_silence = 0.25;  // seconds of silence before and after the tape
};

inline constexpr double kWowHz = 0.7;
inline constexpr double kFlutterHz = 9.0;

// Records of random bytes: any value a program may hold, data marks and
// 0 bytes included.
inline std::vector<Record> RandomRecords(int count, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<Record> records(static_cast<size_t>(count));
  for (Record& record : records) {
    for (uint8_t& byte : record) byte = static_cast<uint8_t>(random() & 0xFF);
  }
  return records;
}

// A second-order section (biquad), direct form I.
class Biquad {
 public:
  static Biquad HighPass(double hz, double rate) { return Make(hz, rate, true); }
  static Biquad LowPass(double hz, double rate) { return Make(hz, rate, false); }
  double operator()(double x) {
    const double y = m_b0 * x + m_b1 * m_x1 + m_b2 * m_x2 - m_a1 * m_y1 - m_a2 * m_y2;
    m_x2 = m_x1;
    m_x1 = x;
    m_y2 = m_y1;
    m_y1 = y;
    return y;
  }

 private:
  // Butterworth (Q = 1/sqrt 2), from the bilinear transform.
  static Biquad Make(double hz, double rate, bool high) {
    const double w = 2 * std::numbers::pi * hz / rate;
    const double alpha = std::sin(w) / std::sqrt(2.0);
    const double c = std::cos(w);
    const double a0 = 1 + alpha;
    Biquad q;
    q.m_b0 = (high ? (1 + c) / 2 : (1 - c) / 2) / a0;
    q.m_b1 = (high ? -(1 + c) : 1 - c) / a0;
    q.m_b2 = q.m_b0;
    q.m_a1 = -2 * c / a0;
    q.m_a2 = (1 - alpha) / a0;
    return q;
  }
  double m_b0 = 1, m_b1 = 0, m_b2 = 0, m_a1 = 0, m_a2 = 0;
  double m_x1 = 0, m_x2 = 0, m_y1 = 0, m_y2 = 0;
};

// The recording of `tape` through `condition`.
inline std::vector<float> Transmit(const TapeBits& tape, const TapeBits::FileLayout& layout,
                                   const TapeCondition& condition, uint32_t seed = 1) {
  const Rendered rendered = Render(tape, condition.m_table);
  std::vector<double> source(rendered.m_samples.size());
  for (size_t i = 0; i < source.size(); ++i) {
    source[i] = (rendered.m_samples[i] - kCentreLevel) / static_cast<double>(kCentreLevel);
  }
  const size_t silence = static_cast<size_t>(condition.m_silence * kSampleRate);
  source.insert(source.begin(), silence, 0.0);
  source.insert(source.end(), silence, 0.0);
  for (const Dropout& dropout : condition.m_dropouts) {
    const size_t cell = layout.DataBit(dropout.m_record, dropout.m_copy, 1, dropout.m_dataBit);
    const size_t from = silence + cell * kCellSamples;
    const size_t count = static_cast<size_t>(dropout.m_ms * 1e-3 * kSampleRate);
    for (size_t i = from; i < from + count && i < source.size(); ++i) source[i] = 0;
  }

  // The transport: output sample n reads the tape where it has got to.
  const double step = kSampleRate / condition.m_rate;
  std::vector<double> out;
  out.reserve(static_cast<size_t>(source.size() / step * 1.2) + 16);
  double position = 0;
  for (size_t n = 0; position + 2 < static_cast<double>(source.size()); ++n) {
    const double t = static_cast<double>(n) / condition.m_rate;
    const size_t i = static_cast<size_t>(position);
    const double f = position - static_cast<double>(i);
    const double p0 = source[i > 0 ? i - 1 : 0], p1 = source[i], p2 = source[i + 1],
                 p3 = source[i + 2];
    // Catmull-Rom between p1 and p2.
    out.push_back(
        p1 +
        0.5 * f * (p2 - p0 + f * (2 * p0 - 5 * p1 + 4 * p2 - p3 + f * (3 * (p1 - p2) + p3 - p0))));
    const double speed = 1 + condition.m_speed +
                         condition.m_wow * std::sin(2 * std::numbers::pi * kWowHz * t) +
                         condition.m_flutter * std::sin(2 * std::numbers::pi * kFlutterHz * t);
    position += step * speed;
  }

  if (condition.m_highPassHz > 0) {
    const double r = std::exp(-2 * std::numbers::pi * condition.m_highPassHz / condition.m_rate);
    double previous = 0, y = 0;
    for (double& x : out) {
      y = r * (y + x - previous);
      previous = x;
      x = y;
    }
  }
  if (condition.m_bandLowHz > 0) {
    Biquad high = Biquad::HighPass(condition.m_bandLowHz, condition.m_rate);
    for (double& x : out) x = high(x);
  }
  if (condition.m_bandHighHz > 0) {
    Biquad low = Biquad::LowPass(condition.m_bandHighHz, condition.m_rate);
    for (double& x : out) x = low(x);
  }
  if (std::isfinite(condition.m_snrDb)) {
    double power = 0;
    for (double x : out) power += x * x;
    power /= static_cast<double>(std::max<size_t>(out.size(), 1));
    const double sigma = std::sqrt(power / std::pow(10.0, condition.m_snrDb / 10));
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    for (double& x : out) x += noise(random);
  }
  std::vector<float> recording(out.size());
  for (size_t i = 0; i < out.size(); ++i) {
    double x = out[i];
    if (condition.m_clipGain > 0) x = std::clamp(x * condition.m_clipGain, -1.0, 1.0);
    x += condition.m_dc;
    if (condition.m_inverted) x = -x;
    recording[i] = static_cast<float>(std::clamp(x, -1.0, 1.0));
  }
  return recording;
}

}  // namespace tavlin::test
