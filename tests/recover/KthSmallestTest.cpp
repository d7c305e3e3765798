// The fast order statistic gives exactly what a full selection gives, on the
// sets the soft-bit stage meets (magnitudes, ties, zeros, a narrow or a wide
// spread) and on those it does not expect.
#include "recover/KthSmallest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace tavlin {
namespace {

struct SetCase {
  const char* m_name;
  size_t m_size;
  float (*m_draw)(std::mt19937&);
};

float Magnitude(std::mt19937& random) {
  return std::fabs(std::normal_distribution<float>(1.f, 0.3f)(random));
}
float NoiseMagnitude(std::mt19937& random) {
  return std::fabs(std::normal_distribution<float>(0.f, 1e-3f)(random));
}
float FewValues(std::mt19937& random) {  // ties across bins
  return static_cast<float>(random() % 4) * 0.25f;
}
float WideSpread(std::mt19937& random) {  // many octaves, zeros among them
  const unsigned draw = random() % 40;
  return draw == 0 ? 0.f
                   : std::ldexp(1.f + static_cast<float>(random() % 100) / 100.f,
                                -30 + static_cast<int>(draw));
}
float Signed(std::mt19937& random) {
  return std::normal_distribution<float>(0.f, 1.f)(random);
}
float WithInfinity(std::mt19937& random) {
  return random() % 50 == 0 ? std::numeric_limits<float>::infinity() : Magnitude(random);
}

TEST(KthSmallest, AgreesWithAFullSelectionOnEverySet) {
  const SetCase cases[] = {
      {"few values: the general way", 20, Magnitude},
      {"magnitudes around a level", 384, Magnitude},
      {"magnitudes of noise alone", 768, NoiseMagnitude},
      {"ties", 256, FewValues},
      {"a spread over many octaves, zeros", 500, WideSpread},
      {"signed values", 300, Signed},
      {"an infinity among them", 300, WithInfinity},
  };
  std::mt19937 random(7);
  for (const SetCase& set : cases) {
    SCOPED_TRACE(set.m_name);
    for (int trial = 0; trial < 20; ++trial) {
      std::vector<float> values(set.m_size);
      for (float& v : values) v = set.m_draw(random);
      for (const size_t k : {size_t{0}, set.m_size / 3, set.m_size / 2, set.m_size - 1}) {
        std::vector<float> sorted = values;
        std::sort(sorted.begin(), sorted.end());
        std::vector<float> work = values;
        EXPECT_EQ(KthSmallest(work.data(), work.size(), k), sorted[k]) << "k " << k;
      }
    }
  }
}

}  // namespace
}  // namespace tavlin
