#include "audio/Resampler.h"

#include <soxr.h>

#include <cmath>
#include <string>

#include "audio/AudioFile.h"

namespace tavlin {

Resampler::~Resampler() {
  if (m_soxr != nullptr) soxr_delete(m_soxr);
}

Outcome Resampler::Create(double from, double to) {
  if (m_soxr != nullptr) soxr_delete(m_soxr);
  m_soxr = nullptr;
  soxr_error_t error = nullptr;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
  m_soxr = soxr_create(from, to, 1, &error, &io, &quality, &runtime);
  if (error != nullptr) {
    m_soxr = nullptr;
    return Outcome::Fail(std::string("The resampler cannot be set up: ") + error + ".");
  }
  m_out.resize(static_cast<size_t>(std::ceil(kBlockFrames * to / from)) + kBlockFrames);
  return Outcome::Ok();
}

Outcome Resampler::Step(std::span<const float> in, bool draining, size_t& used, size_t& count) {
  used = 0;
  count = 0;
  if (m_soxr == nullptr) return Outcome::Fail("The resampler was not set up.");
  const soxr_error_t error = soxr_process(m_soxr, draining ? nullptr : in.data(), in.size(), &used,
                                          m_out.data(), m_out.size(), &count);
  if (error != nullptr) return Outcome::Fail(std::string("Resampling failed: ") + error + ".");
  return Outcome::Ok();
}

}  // namespace tavlin
