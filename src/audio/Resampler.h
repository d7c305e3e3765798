#pragma once
// One channel of floats resampled as it streams, by libsoxr at high quality:
// the tape image's channels when the rate differs, and Recover's input when a
// recording's rate is below what it follows.
//
//   Resampler resampler;
//   if (Outcome made = resampler.Create(8000, 22050); !made) return made;
//   resampler.Process(block, [&](std::span<const float> out) { ...; return Outcome::Ok(); });
//   resampler.Process({}, take);  // the end: what the filter still holds

#include <cstddef>
#include <span>
#include <vector>

#include "core/Outcome.h"

struct soxr;

namespace tavlin {

class Resampler {
 public:
  Resampler() = default;
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  Outcome Create(double from, double to);

  // Resamples `in`; an empty span drains what is left at the end. Each piece
  // made goes to `made` (Outcome(std::span<const float>)); its failure ends
  // the call with it.
  template <typename Made>
  Outcome Process(std::span<const float> in, Made&& made) {
    const bool draining = in.empty();
    size_t offset = 0;
    while (true) {
      size_t used = 0;
      size_t count = 0;
      if (Outcome step = Step(in.subspan(offset), draining, used, count); !step) return step;
      if (Outcome taken = made(std::span<const float>(m_out).first(count)); !taken) return taken;
      offset += used;
      if (draining ? count == 0 : offset >= in.size() || (used == 0 && count == 0)) break;
    }
    return Outcome::Ok();
  }

 private:
  // One call of the resampler: takes what it can of `in` (`used`), makes
  // `count` samples in m_out.
  Outcome Step(std::span<const float> in, bool draining, size_t& used, size_t& count);

  soxr* m_soxr = nullptr;
  std::vector<float> m_out;
};

}  // namespace tavlin
