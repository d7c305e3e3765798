#pragma once
// A tape channel for the Recover tests: a synthesised recording, turned into
// floats and passed through what cassettes and capture cables do to it --
// speed error, wow and flutter, dropouts and level dips, print-through,
// filtering and phase distortion, white and pink noise, mains hum with its
// harmonics, clicks, an automatic level control that pumps after them,
// clipping (also one-sided), DC shift and drift, and inverted polarity -- at
// any sample rate.

#include <algorithm>
#include <array>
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

// A stretch of tape without signal, in a record copy (copy 0 = A, 1 = B), or
// with its level lowered (a crease, worn oxide): m_level of the signal is
// left, reached over m_rampMs at either end.
struct Dropout {
  int m_record = 1;  // 1-based
  int m_copy = 0;
  int m_dataBit = 200;  // where it starts: bit of the copy's data
  double m_ms = 0;
  double m_level = 0;
  double m_rampMs = 0;
};

// A click in a record copy: an impulse of m_peak times the signal's peak
// that dies away over m_ms, ringing at m_ringHz (0: a plain pulse).
struct Click {
  int m_record = 1;
  int m_copy = 0;
  int m_dataBit = 100;
  double m_ms = 2;
  double m_peak = 2;
  double m_ringHz = 0;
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

  // Level dips anywhere on the tape, at random: this many a second, each
  // m_dipMs long down to m_dipLevel of the signal.
  double m_dipsPerSecond = 0;
  double m_dipMs = 20;
  double m_dipLevel = 0.2;
  // Print-through: the tape's own signal, m_printDb below it, m_printSeconds
  // early (the layer wound over it).
  double m_printDb = -kNoNoise;
  double m_printSeconds = 1.5;
  // A faint leader-like tone before the tape: m_toneSeconds long, ending
  // m_toneGapSeconds before the leader, m_toneDb below the signal.
  double m_toneDb = -kNoNoise;
  double m_toneSeconds = 0.3;
  double m_toneGapSeconds = 0.2;
  // Second-order all-pass sections (phase distortion), at these frequencies.
  std::vector<double> m_allPassHz;
  double m_pinkSnrDb = kNoNoise;  // pink noise against the signal's power
  // Mains hum with its harmonics, m_humDb against the signal's power.
  double m_humDb = -kNoNoise;
  double m_humHz = 50;
  // Clicks at given places, and at random this many a second (1 to 3 ms,
  // 1.5 to 3 times the signal's peak).
  std::vector<Click> m_clicks;
  double m_clicksPerSecond = 0;
  // An automatic level control after the clicks: it holds the level and
  // takes m_agcReleaseMs to come back after a loud click; 0 none.
  double m_agcReleaseMs = 0;
  // Clipped one-sided: the positive half at m_clipTop times the signal's
  // peak; 0 none.
  double m_clipTop = 0;
  // DC wandering by up to this much (full scale), a second or two a swing.
  double m_dcDrift = 0;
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

// Two clicks of 1 to 3 ms at about twice the signal's peak in copy A of
// every record of a file, at random places, ringing or not.
inline void AddTwoClicksInCopyA(TapeCondition& c, std::mt19937& random, int records) {
  constexpr int kDataBits = kRecordBytes * kBitsPerByte;
  std::uniform_int_distribution<int> bit(0, kDataBits - 1);
  std::uniform_real_distribution<double> u(0, 1);
  for (int r = 1; r <= records; ++r) {
    for (int k = 0; k < 2; ++k) {
      c.m_clicks.push_back({r, 0, bit(random), 1 + 2 * u(random), 1.7 + 0.6 * u(random),
                            u(random) < 0.5 ? 0 : 300 + 2700 * u(random)});
    }
  }
}

// A dip to `level` at the same place in both copies of every record, as a
// crease the tape carries through both, shortestMs to longestMs long.
inline void AddSamePlaceDips(TapeCondition& c, std::mt19937& random, int records, double level,
                             double shortestMs, double longestMs) {
  constexpr int kDataBits = kRecordBytes * kBitsPerByte;
  std::uniform_real_distribution<double> u(0, 1);
  for (int r = 1; r <= records; ++r) {
    const double ms = shortestMs + (longestMs - shortestMs) * u(random);
    const int bit = static_cast<int>(u(random) * (kDataBits - ms * kCellsPerSecond / 1000));
    for (int copy = 0; copy < 2; ++copy) c.m_dropouts.push_back({r, copy, bit, ms, level, 1});
  }
}

// A second-order section (biquad), direct form I.
class Biquad {
 public:
  static Biquad HighPass(double hz, double rate) { return Make(hz, rate, true); }
  static Biquad LowPass(double hz, double rate) { return Make(hz, rate, false); }
  // Flat in level, turning the phase by 360 degrees around `hz`.
  static Biquad AllPass(double hz, double rate) {
    const double w = 2 * std::numbers::pi * hz / rate;
    const double alpha = std::sin(w) / std::sqrt(2.0);
    const double c = std::cos(w);
    const double a0 = 1 + alpha;
    Biquad q;
    q.m_b0 = (1 - alpha) / a0;
    q.m_b1 = -2 * c / a0;
    q.m_b2 = 1;
    q.m_a1 = -2 * c / a0;
    q.m_a2 = (1 - alpha) / a0;
    return q;
  }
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
  std::mt19937 random(seed * 7919u + 13u);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  double peak = 0;
  for (double x : source) peak = std::max(peak, std::fabs(x));

  const auto dip = [&source](size_t from, size_t count, double level, size_t ramp) {
    for (size_t k = 0; k < count && from + k < source.size(); ++k) {
      const size_t edge = std::min(k, count - 1 - k);
      double gain = level;
      if (edge < ramp) {
        const double w = 0.5 - 0.5 * std::cos(std::numbers::pi * edge / static_cast<double>(ramp));
        gain = 1 + (level - 1) * w;
      }
      source[from + k] *= gain;
    }
  };
  for (const Dropout& dropout : condition.m_dropouts) {
    const size_t cell = layout.DataBit(dropout.m_record, dropout.m_copy, 1, dropout.m_dataBit);
    const size_t from = silence + cell * kCellSamples;
    const size_t count = static_cast<size_t>(dropout.m_ms * 1e-3 * kSampleRate);
    dip(from, count, dropout.m_level, static_cast<size_t>(dropout.m_rampMs * 1e-3 * kSampleRate));
  }
  if (condition.m_dipsPerSecond > 0) {
    const size_t count = static_cast<size_t>(condition.m_dipMs * 1e-3 * kSampleRate);
    const double mean = kSampleRate / condition.m_dipsPerSecond;
    for (double at = silence + mean * uniform(random); at < source.size() - silence;
         at += mean * (0.2 + 1.6 * uniform(random))) {
      dip(static_cast<size_t>(at), count, condition.m_dipLevel, count / 5);
    }
  }
  if (std::isfinite(condition.m_printDb)) {
    const double gain = std::pow(10.0, condition.m_printDb / 20);
    const size_t shift = static_cast<size_t>(condition.m_printSeconds * kSampleRate);
    std::vector<double> printed(source.size(), 0.0);
    for (size_t i = 0; i + shift < source.size(); ++i) printed[i] = gain * source[i + shift];
    for (size_t i = 0; i < source.size(); ++i) source[i] += printed[i];
  }
  if (std::isfinite(condition.m_toneDb)) {
    // The leader's own cells, each a half-wave of the wave table.
    const size_t cells = static_cast<size_t>(condition.m_toneSeconds * kCellsPerSecond);
    const size_t gap = static_cast<size_t>(condition.m_toneGapSeconds * kSampleRate);
    const double gain = std::pow(10.0, condition.m_toneDb / 20);
    const size_t length = cells * kCellSamples;
    const size_t leader = silence + layout.m_leader * kCellSamples;
    if (leader >= gap + length) {
      const size_t from = leader - gap - length;
      for (size_t i = 0; i < length; ++i) {
        const size_t cell = i / kCellSamples;
        const double half = std::sin(std::numbers::pi * ((i % kCellSamples) + 0.5) / kCellSamples);
        source[from + i] += gain * peak * (cell % 2 ? -half : half);
      }
    }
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
  for (const double hz : condition.m_allPassHz) {
    Biquad pass = Biquad::AllPass(hz, condition.m_rate);
    for (double& x : out) x = pass(x);
  }
  double power = 0;
  for (double x : out) power += x * x;
  power /= static_cast<double>(std::max<size_t>(out.size(), 1));
  // Noise is set against the power of the whole recording, silence
  // included; hum against the tape's signal alone.
  const double tapeShare = static_cast<double>(rendered.m_samples.size()) /
                           static_cast<double>(std::max<size_t>(source.size(), 1));
  const double signalPower = power / std::max(tapeShare, 1e-9);
  if (std::isfinite(condition.m_snrDb)) {
    const double sigma = std::sqrt(power / std::pow(10.0, condition.m_snrDb / 10));
    std::mt19937 noiseRandom(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    for (double& x : out) x += noise(noiseRandom);
  }
  if (std::isfinite(condition.m_pinkSnrDb)) {
    // White noise through a sum of first-order low-passes an octave or so
    // apart: a 1/f spectrum within a dB from 20 Hz up.
    std::mt19937 noiseRandom(seed + 101);
    std::normal_distribution<double> white(0.0, 1.0);
    constexpr std::array<double, 6> kPoles = {0.99886, 0.99332, 0.96900, 0.86650, 0.55000, -0.7616};
    constexpr std::array<double, 6> kGains = {0.0555179, 0.0750759, 0.1538520,
                                              0.3104856, 0.5329522, -0.0168980};
    std::array<double, 6> state{};
    std::vector<double> pink(out.size());
    double pinkPower = 0;
    for (double& p : pink) {
      const double w = white(noiseRandom);
      p = 0.5362 * w;
      for (size_t k = 0; k < kPoles.size(); ++k) {
        state[k] = kPoles[k] * state[k] + kGains[k] * w;
        p += state[k];
      }
      pinkPower += p * p;
    }
    pinkPower /= static_cast<double>(std::max<size_t>(pink.size(), 1));
    const double gain = std::sqrt(power / std::pow(10.0, condition.m_pinkSnrDb / 10) / pinkPower);
    for (size_t i = 0; i < out.size(); ++i) out[i] += gain * pink[i];
  }
  if (std::isfinite(condition.m_humDb)) {
    // A ground loop: the mains frequency and its harmonics, the odd ones
    // (the rectifiers' current pulses) strongest.
    constexpr std::array<double, 7> kHarmonics = {1.0, 0.3, 0.6, 0.1, 0.35, 0.05, 0.2};
    double harmonicPower = 0;
    for (double a : kHarmonics) harmonicPower += a * a / 2;
    const double scale =
        std::sqrt(signalPower * std::pow(10.0, condition.m_humDb / 10) / harmonicPower);
    std::array<double, kHarmonics.size()> phase{};
    for (double& p : phase) p = 2 * std::numbers::pi * uniform(random);
    for (size_t i = 0; i < out.size(); ++i) {
      const double t = static_cast<double>(i) / condition.m_rate;
      double hum = 0;
      for (size_t h = 0; h < kHarmonics.size(); ++h) {
        hum += kHarmonics[h] *
               std::sin(2 * std::numbers::pi * condition.m_humHz * (h + 1) * t + phase[h]);
      }
      out[i] += scale * hum;
    }
  }
  // Clicks: placed ones, then random ones.
  const double sourcePeak = peak;
  const auto click = [&](double at, double ms, double height, double ringHz, double sign) {
    const double tau = ms * 1e-3 * condition.m_rate / 3;
    const size_t from = static_cast<size_t>(std::max(at, 0.0));
    const size_t length = static_cast<size_t>(3 * tau) + 1;
    for (size_t k = 0; k < length && from + k < out.size(); ++k) {
      const double t = static_cast<double>(k);
      const double ring =
          ringHz > 0 ? std::cos(2 * std::numbers::pi * ringHz * t / condition.m_rate) : 1.0;
      out[from + k] += sign * height * sourcePeak * std::exp(-t / tau) * ring;
    }
  };
  const double outPerSource = 1 / (step * (1 + condition.m_speed));
  for (const Click& c : condition.m_clicks) {
    const size_t cell = layout.DataBit(c.m_record, c.m_copy, 1, c.m_dataBit);
    click(static_cast<double>(silence + cell * kCellSamples) * outPerSource, c.m_ms, c.m_peak,
          c.m_ringHz, uniform(random) < 0.5 ? -1 : 1);
  }
  if (condition.m_clicksPerSecond > 0) {
    const double mean = condition.m_rate / condition.m_clicksPerSecond;
    for (double at = mean * uniform(random); at < static_cast<double>(out.size());
         at += -mean * std::log(1 - uniform(random))) {
      const double ringHz = uniform(random) < 0.5 ? 0.0 : 300 + 2700 * uniform(random);
      click(at, 1 + 2 * uniform(random), 1.5 + 1.5 * uniform(random), ringHz,
            uniform(random) < 0.5 ? -1 : 1);
    }
  }
  if (condition.m_agcReleaseMs > 0) {
    // A peak follower that rises at once and falls back over the release
    // time; the gain keeps the followed peak at the signal's.
    const double release = std::exp(-1.0 / (condition.m_agcReleaseMs * 1e-3 * condition.m_rate));
    double follower = sourcePeak;
    for (double& x : out) {
      follower = std::max(std::fabs(x), sourcePeak + (follower - sourcePeak) * release);
      x *= sourcePeak / follower;
    }
  }
  std::vector<float> recording(out.size());
  const double top = condition.m_clipTop * sourcePeak;
  for (size_t i = 0; i < out.size(); ++i) {
    double x = out[i];
    if (condition.m_clipGain > 0) x = std::clamp(x * condition.m_clipGain, -1.0, 1.0);
    if (condition.m_clipTop > 0) x = std::min(x, top);
    x += condition.m_dc;
    if (condition.m_dcDrift > 0) {
      const double t = static_cast<double>(i) / condition.m_rate;
      x += condition.m_dcDrift * (0.6 * std::sin(2 * std::numbers::pi * 0.37 * t) +
                                  0.4 * std::sin(2 * std::numbers::pi * 1.13 * t + 1));
    }
    if (condition.m_inverted) x = -x;
    recording[i] = static_cast<float>(std::clamp(x, -1.0, 1.0));
  }
  return recording;
}

}  // namespace tavlin::test
