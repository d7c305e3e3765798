#pragma once
// Recordings for the audio tests, made by the tests themselves: one tape file
// of three records rendered by TapeRecording.h, turned into floats, resampled
// with libsoxr where a row asks for another rate, laid into channels and
// written by libsndfile in any format. Also the run of Start over a tape image.

#include <gtest/gtest.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "audio/AudioFile.h"
#include "audio/TapeImage.h"
#include "core/TapeRecording.h"
#include "decode/TapeSignal.h"
#include "support/AudioWriter.h"

namespace tavlin::test {

inline constexpr int kTapeRecords = 3;
// The tape's level in the written recordings (about -3 dBFS): a recording
// rarely reaches full scale, and lossy codecs overshoot a little.
inline constexpr float kTapeAmplitude = 0.7f;
// Silence before the leader, as a recording of a real tape has while the
// motor starts. Start's default Skip Time (4 s) would otherwise leave only the
// last 0.46 s of the 4.46 s leader, and whether the first data mark is then
// caught depends on the level: the plain 8-bit tape, no audio layer involved,
// fails at 70 % of full scale and reads at 80 %. With a second of lead-in (or
// Skip Time 3) it reads at every level from 10 % to 100 %.
inline constexpr int kLeadInSamples = kSampleRate;

// The tape of the audio tests: its records and its 8-bit samples at 44100 Hz,
// lead-in included.
struct TestTape {
  std::vector<Record> m_records;
  std::vector<uint8_t> m_bytes;
};

inline const TestTape& Tape() {
  static const TestTape tape = [] {
    TestTape made;
    for (int r = 0; r < kTapeRecords; ++r) made.m_records.push_back(PatternRecord(r + 1));
    TapeBits bits;
    bits.File(made.m_records);
    bits.Zeros(16);  // a little tape after the file
    made.m_bytes.assign(kLeadInSamples, kCentreLevel);
    const std::vector<uint8_t> cells = Render(bits).m_samples;
    made.m_bytes.insert(made.m_bytes.end(), cells.begin(), cells.end());
    return made;
  }();
  return tape;
}

// An 8-bit sample as libsndfile reads it: (byte - 128) / 128.
inline float ByteLevel(uint8_t byte) {
  return static_cast<float>(byte - kCentreLevel) / kCentreLevel;
}

// The tape as floats at 44100 Hz, at `amplitude` of full scale.
inline std::vector<float> TapeSamples(float amplitude = kTapeAmplitude) {
  std::vector<float> samples;
  samples.reserve(Tape().m_bytes.size());
  for (uint8_t byte : Tape().m_bytes) samples.push_back(amplitude * ByteLevel(byte));
  return samples;
}

// `samples` at 44100 Hz brought to `rate` by libsoxr (high quality).
inline std::vector<float> AtRate(const std::vector<float>& samples, int rate) {
  if (rate == kSampleRate) return samples;
  std::vector<float> out(static_cast<size_t>(
      std::ceil(static_cast<double>(samples.size()) * rate / kSampleRate) + 16));
  size_t made = 0;
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  const soxr_error_t error =
      soxr_oneshot(kSampleRate, rate, 1, samples.data(), samples.size(), nullptr, out.data(),
                   out.size(), &made, nullptr, &quality, nullptr);
  EXPECT_EQ(error, nullptr) << error;
  out.resize(made);
  return out;
}

// What a channel that does not carry the tape holds, sample by sample.
using Filler = std::function<float(size_t index, int rate)>;
inline float Nothing(size_t, int) {
  return 0.0f;
}
// Mains hum, loud: more energy than the tape overall, none in its band.
inline float Hum(size_t index, int rate) {
  return 0.95f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 50.0 * index / rate));
}
// Broadband noise, loud: more energy than a quiet tape overall, less in its band.
inline float Noise(size_t index, int) {
  uint32_t x = static_cast<uint32_t>(index) * 2654435761u + 12345u;
  x ^= x >> 15;
  x *= 2246822519u;
  x ^= x >> 13;
  return 0.6f * (static_cast<float>(x & 0xFFFF) / 32768.0f - 1.0f);
}

// Interleaved frames of `channels` channels: those in `carriers` (0-based)
// hold `signal`, the others `filler`.
inline std::vector<float> Frames(const std::vector<float>& signal, int rate, int channels,
                                 const std::vector<int>& carriers, const Filler& filler = Nothing) {
  std::vector<float> frames(signal.size() * static_cast<size_t>(channels));
  for (size_t i = 0; i < signal.size(); ++i) {
    for (int c = 0; c < channels; ++c) {
      const bool carries = std::find(carriers.begin(), carriers.end(), c) != carriers.end();
      frames[i * channels + c] = carries ? signal[i] : filler(i, rate);
    }
  }
  return frames;
}

// libsndfile's own compression level for a format.
inline constexpr double kDefaultCompression = -1.0;

// Frames written by libsndfile as `format` (SF_FORMAT_...); empty on failure.
template <typename Sample>
std::vector<uint8_t> Encode(int format, int rate, int channels, std::span<const Sample> frames,
                            double compression = kDefaultCompression) {
  AudioWriter writer;
  std::vector<uint8_t> bytes;
  Outcome done = writer.Open(format, rate, channels);
  if (done && compression != kDefaultCompression) done = writer.SetCompressionLevel(compression);
  if (done) done = writer.Write(frames);
  if (done) done = writer.Finish(bytes);
  EXPECT_TRUE(done) << done.Message();
  return bytes;
}
inline std::vector<uint8_t> Encode(int format, int rate, int channels,
                                   const std::vector<float>& frames,
                                   double compression = kDefaultCompression) {
  return Encode<float>(format, rate, channels, frames, compression);
}

inline constexpr int kWav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
inline constexpr int kFlac16 = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;

// `seconds` of a 1 kHz tone at half scale in every channel.
inline std::vector<float> Tone(int rate, double seconds, int channels = 1) {
  std::vector<float> frames(static_cast<size_t>(rate * seconds) * channels);
  for (size_t i = 0; i < frames.size(); ++i) {
    frames[i] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 *
                                                   static_cast<double>(i / channels) / rate));
  }
  return frames;
}

inline std::vector<uint8_t> ToneFile(int format, int rate, double seconds, int channels = 1) {
  return Encode(format, rate, channels, Tone(rate, seconds, channels));
}

// The tape in `format`: `rate`, `channels`, carried by `carriers`.
inline std::vector<uint8_t> TapeFile(int format, int rate, int channels = 1,
                                     const std::vector<int>& carriers = {0},
                                     const Filler& filler = Nothing,
                                     float amplitude = kTapeAmplitude,
                                     double compression = kDefaultCompression) {
  return Encode(format, rate, channels,
                Frames(AtRate(TapeSamples(amplitude), rate), rate, channels, carriers, filler),
                compression);
}

// The image of a recording in memory, at the decoder's rate.
inline TapeImage ImageOf(const std::vector<uint8_t>& file,
                         ChannelChoice choice = ChannelChoice::Auto,
                         const AudioProgress& progress = {}) {
  AudioFile audio;
  const Outcome opened = audio.Open(std::make_shared<MemoryByteSource>(file));
  if (!opened) {
    TapeImage failed;
    failed.m_outcome = opened;
    return failed;
  }
  TapeImageOptions options;
  options.m_targetRate = kSampleRate;
  options.m_channel = choice;
  return BuildTapeImage(audio, options, progress);
}

// The bytes of an image, read back from where it was made; empty when it
// failed.
inline std::vector<uint8_t> ImageBytes(const TapeImage& image) {
  std::vector<uint8_t> bytes;
  if (!image.m_bytes) return bytes;
  bytes.resize(static_cast<size_t>(image.m_bytes->Length()));
  const Outcome read = image.m_bytes->ReadAt(0, bytes);
  EXPECT_TRUE(read) << read.Message();
  return bytes;
}

// Start over a tape image, with the default tuning but for the skip.
struct Decoded {
  Conversion m_run;
  std::vector<uint8_t> m_data;  // the data of TAPE1
};

inline Decoded DecodeImage(const std::vector<uint8_t>& image, int skipTime) {
  auto session = CreateSession();
  session->m_settings.m_skipTime = static_cast<int8_t>(skipTime);
  RunHost host;
  Decoded decoded;
  decoded.m_run = Convert(*session, host, image);
  decoded.m_data = FiadData(*session, "TAPE1", kTapeRecords);
  return decoded;
}

}  // namespace tavlin::test
