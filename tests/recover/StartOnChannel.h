#pragma once
// Start, the classic decoder, on a recording made by the tape channel: the
// floats made 8-bit as Open makes any other recording (a quiet one brought up
// to a -1 dBFS peak), then a conversion in memory. Recover must read whatever
// Start reads; the tests and the reliability tool compare the two with this.

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/TapeRecording.h"

namespace tavlin::test {

// The recording as Open makes it for Start: an 8-bit WAV, a quiet one
// brought up to a -1 dBFS peak.
inline std::vector<uint8_t> StartImage(const std::vector<float>& recording) {
  float peak = 0;
  for (float x : recording) peak = std::max(peak, std::fabs(x));
  const float gain = peak > 0 && peak < 0.1f ? 0.891f / peak : 1.f;
  std::vector<uint8_t> samples(recording.size());
  for (size_t i = 0; i < recording.size(); ++i) {
    const long level = std::lround(std::clamp(recording[i] * gain, -1.f, 1.f) * 127.f) + 128;
    samples[i] = static_cast<uint8_t>(std::clamp(level, 0L, 255L));
  }
  return WavFile(samples);
}

// How many of `records` Start stores right, in order, in TAPE1.
inline int StartRight(const std::vector<float>& recording, const std::vector<Record>& records) {
  std::unique_ptr<Session> session = CreateSession();
  Host host;
  Convert(*session, host, StartImage(recording));
  const std::vector<uint8_t> data = FiadData(*session, "TAPE1", static_cast<int>(records.size()));
  int right = 0;
  for (size_t r = 0; r < records.size(); ++r) {
    if (data.size() >= (r + 1) * kRecordBytes &&
        std::equal(records[r].begin(), records[r].end(),
                   data.begin() + static_cast<std::ptrdiff_t>(r * kRecordBytes))) {
      ++right;
    }
  }
  return right;
}

}  // namespace tavlin::test
