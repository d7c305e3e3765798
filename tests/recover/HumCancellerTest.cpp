// The hum canceller: mains hum with harmonics taken out, the tape's tones
// left as they are.
#include <gtest/gtest.h>

#include <cmath>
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

}  // namespace
}  // namespace tavlin::test
