#pragma once
// A recording made at another rate, as a converter makes it: libsoxr through
// the audio layer's resampler, fed in blocks.

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <vector>

#include "audio/Resampler.h"

namespace tavlin::test {

inline std::vector<float> Resampled(const std::vector<float>& samples, double from, double to) {
  Resampler resampler;
  EXPECT_TRUE(resampler.Create(from, to));
  std::vector<float> out;
  const auto take = [&out](std::span<const float> made) {
    out.insert(out.end(), made.begin(), made.end());
    return Outcome::Ok();
  };
  constexpr size_t kPiece = 4096;
  for (size_t at = 0; at < samples.size(); at += kPiece) {
    const size_t n = std::min(kPiece, samples.size() - at);
    EXPECT_TRUE(resampler.Process(std::span<const float>(samples).subspan(at, n), take));
  }
  EXPECT_TRUE(resampler.Process({}, take));
  return out;
}

}  // namespace tavlin::test
