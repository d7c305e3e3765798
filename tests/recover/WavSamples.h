#pragma once
// A small reader of recordings for the Recover tests until the audio input
// layer lands: any file libsndfile opens, as mono floats (the first channel)
// and its sample rate.

#include <sndfile.h>

#include <string>
#include <vector>

namespace tavlin::test {

struct WavSamples {
  std::vector<float> m_samples;
  double m_rate = 0;
};

// Empty samples when the file cannot be read.
inline WavSamples ReadWavSamples(const std::string& path) {
  WavSamples wav;
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return wav;
  std::vector<float> frames(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
  const sf_count_t read = sf_readf_float(file, frames.data(), info.frames);
  sf_close(file);
  wav.m_rate = info.samplerate;
  wav.m_samples.resize(static_cast<size_t>(read));
  for (sf_count_t i = 0; i < read; ++i) {
    wav.m_samples[static_cast<size_t>(i)] = frames[static_cast<size_t>(i * info.channels)];
  }
  return wav;
}

}  // namespace tavlin::test
