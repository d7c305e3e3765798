// The hum canceller: mains hum with harmonics taken out, the tape's tones
// left as they are.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "recover/HumCanceller.h"

namespace tavlin::test {
namespace {

// Power of `x` from `from` on.
double PowerFrom(const std::vector<float>& x, size_t from) {
  double sum = 0;
  for (size_t i = from; i < x.size(); ++i) sum += static_cast<double>(x[i]) * x[i];
  return sum / static_cast<double>(x.size() - from);
}

TEST(HumCanceller, MainsHumGoesAndTheTapesTonesStay) {
  struct Case {
    double m_rate;
    double m_mainsHz;  // 0: no hum
    double m_toneHz;   // 0: no tone
  };
  const Case cases[] = {
      {44100, 50, 0},   {44100, 60, 0},   {22050, 60, 0},  {48000, 50, 690},
      {44100, 60, 690}, {44100, 50, 700}, {44100, 0, 690}, {96000, 60, 1380},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.m_rate << " Hz, mains " << c.m_mainsHz << ", tone " << c.m_toneHz);
    const size_t n = static_cast<size_t>(3 * c.m_rate);
    std::vector<float> hum(n, 0.f), tone(n, 0.f), x(n);
    for (size_t i = 0; i < n; ++i) {
      const double t = static_cast<double>(i) / c.m_rate;
      if (c.m_mainsHz > 0) {
        for (int h = 3; h <= 7; ++h) {
          hum[i] += static_cast<float>(std::sin(2 * std::numbers::pi * c.m_mainsHz * h * t + h));
        }
      }
      if (c.m_toneHz > 0)
        tone[i] = static_cast<float>(std::sin(2 * std::numbers::pi * c.m_toneHz * t));
      x[i] = hum[i] + tone[i];
    }
    HumCanceller canceller(c.m_rate);
    for (size_t at = 0; at < n; at += 4096) {
      canceller.Process({x.data() + at, std::min<size_t>(4096, n - at)});
    }
    EXPECT_EQ(canceller.Mains(), c.m_mainsHz);
    // From 1.5 s on what is left is the tone, within -30 dB.
    std::vector<float> error(n);
    for (size_t i = 0; i < n; ++i) error[i] = x[i] - tone[i];
    const size_t from = static_cast<size_t>(1.5 * c.m_rate);
    const double reference = std::max(PowerFrom(hum, from), PowerFrom(tone, from));
    EXPECT_LT(PowerFrom(error, from), 1e-3 * reference);
  }
}

// Hum that is not at exactly 50 or 60 Hz: the grid a little off, hum
// recorded on the tape and played back 3 % fast. The canceller must never
// add hum (what it subtracts at a wrong frequency would), must keep the
// tape's tone, and must still take most of the hum when it is only a little
// off (within 0.5 %).
TEST(HumCanceller, HumOffTheNominalFrequencyIsNeverMadeWorse) {
  struct Case {
    double m_rate;
    double m_humHz;
    double m_toneHz;      // 0: no tone
    double m_mostLeftDb;  // the hum's power put out against what came in, at most
  };
  const Case cases[] = {
      {44100, 50.05, 0, -15},    {44100, 50.05, 690, -15}, {22050, 60.06, 0, -15},
      {48000, 60.06, 1380, -15}, {44100, 49.9, 0, -15},    {22050, 49.9, 690, -15},
      {44100, 51.5, 0, 0.5},     {44100, 51.5, 690, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.m_rate << " Hz, hum " << c.m_humHz << ", tone " << c.m_toneHz);
    const size_t n = static_cast<size_t>(10 * c.m_rate);
    std::vector<float> hum(n, 0.f), rest(n, 0.f), x(n);
    uint32_t seed = 12345;
    for (size_t i = 0; i < n; ++i) {
      const double t = static_cast<double>(i) / c.m_rate;
      for (int h = 3; h * c.m_humHz <= 455; ++h) {
        hum[i] += static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * c.m_humHz * h * t + h));
      }
      seed = seed * 1664525u + 1013904223u;
      const float noise = 0.01f * (static_cast<float>(seed >> 8) / 16777216.f - 0.5f);
      rest[i] = noise;
      if (c.m_toneHz > 0)
        rest[i] += static_cast<float>(std::sin(2 * std::numbers::pi * c.m_toneHz * t));
      x[i] = hum[i] + rest[i];
    }
    HumCanceller canceller(c.m_rate);
    for (size_t at = 0; at < n; at += 1000) {
      canceller.Process({x.data() + at, std::min<size_t>(1000, n - at)});
    }
    std::vector<float> left(n);
    double kept = 0, tone = 0;
    for (size_t i = 0; i < n; ++i) left[i] = x[i] - rest[i];
    const size_t from = static_cast<size_t>(1.5 * c.m_rate);
    for (size_t i = from; i < n; ++i) {
      kept += static_cast<double>(x[i]) * rest[i];
      tone += static_cast<double>(rest[i]) * rest[i];
    }
    const double leftDb = 10 * std::log10(PowerFrom(left, from) / PowerFrom(hum, from));
    EXPECT_LE(leftDb, c.m_mostLeftDb);
    // Followed to within 0.02 %: 0.1 % off, the canceller plays the hum's own frequency.
    if (c.m_mostLeftDb < 0) {
      EXPECT_NEAR(canceller.MainsPlayed(), c.m_humHz, 2e-4 * c.m_humHz);
    }
    if (c.m_toneHz > 0) {
      EXPECT_NEAR(kept / tone, 1, 0.05);
    }
  }
}

}  // namespace
}  // namespace tavlin::test
