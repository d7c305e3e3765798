// The tape image itself: 8-bit recordings pass through unchanged, quiet ones
// are brought up, the bytes are the same every time and from disk or memory,
// the image is as long as its rate says and made in a file, and progress
// reports and cancels once a block.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "AudioFixtures.h"
#include "audio/AudioText.h"
#include "core/FiadTestFiles.h"

namespace tavlin::test {
namespace {

// The 8-bit tape, and every byte value from 0 to 255 after it, as 16-bit
// samples whose high byte is the 8-bit sample.
std::vector<uint8_t> EveryByte() {
  std::vector<uint8_t> bytes = Tape().m_bytes;
  for (int value = 0; value <= 255; ++value) bytes.push_back(static_cast<uint8_t>(value));
  return bytes;
}

std::vector<int16_t> HighBytes(const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> samples;
  for (uint8_t byte : bytes) samples.push_back(static_cast<int16_t>((byte - kCentreLevel) * 256));
  return samples;
}

// The byte of a float is round(128 + 128 x) clamped, as std::round gives it,
// for every float near each rounding edge, all of them within 1/100 of -1
// (where the level falls below 0.5), and a spread of others (infinity, huge,
// tiny; NaN, which never comes, gives 0).
TEST(AudioTapeImage, BytesAreTheRoundedLevels) {
  const auto expected = [](float x) -> uint8_t {
    if (std::isnan(x)) return 0;
    const float level = std::round(kPcm8Centre + kPcm8Centre * x);
    return static_cast<uint8_t>(std::clamp(level, 0.0f, 255.0f));
  };
  std::vector<float> xs;
  for (int k = -2; k <= 258; ++k) {
    float x = (static_cast<float>(k) + 0.5f - 128.0f) / 128.0f;
    for (int i = 0; i < 64; ++i) x = std::nextafter(x, -2.0f);
    for (int i = 0; i < 128; ++i, x = std::nextafter(x, 2.0f)) xs.push_back(x);
  }
  for (float x = -1.0f; x <= -0.99f; x = std::nextafter(x, 0.0f)) xs.push_back(x);
  uint32_t state = 12345;
  for (int i = 0; i < 100000; ++i) {
    state = state * 1664525u + 1013904223u;
    float x = 0;
    std::memcpy(&x, &state, sizeof x);  // any bit pattern: NaNs, infinities, subnormals
    xs.push_back(x);
  }
  std::vector<uint8_t> bytes(xs.size());
  Pcm8FromFloats(xs, bytes.data());
  size_t wrong = 0;
  for (size_t i = 0; i < xs.size(); ++i) {
    if (bytes[i] != expected(xs[i]) && ++wrong <= 5) {
      ADD_FAILURE() << "x " << xs[i] << " gives " << int(bytes[i]) << ", not "
                    << int(expected(xs[i]));
    }
  }
  EXPECT_EQ(wrong, 0u);
  EXPECT_GT(xs.size(), 200000u);
}

// An 8-bit mono recording at the image's rate comes back byte for byte, in
// the plain and the extensible WAV header alike.
TEST(AudioTapeImage, EightBitMonoPassesThroughByteForByte) {
  const std::vector<uint8_t> bytes = EveryByte();
  for (int format : {SF_FORMAT_WAVEX | SF_FORMAT_PCM_U8, SF_FORMAT_WAV | SF_FORMAT_PCM_U8}) {
    SCOPED_TRACE(format);
    const std::vector<uint8_t> file = Encode<int16_t>(format, kSampleRate, 1, HighBytes(bytes));
    const TapeImage image = ImageOf(file);
    ASSERT_TRUE(image.m_outcome) << image.m_outcome.Message();
    EXPECT_EQ(image.m_gainDb, 0.0);
    EXPECT_EQ(ImageBytes(image), WavFile(bytes));
  }
}

// Peaks below -20 dBFS are brought to -1 dBFS; the log says by how much, in
// whole dB. The image's own peak shows the gain was applied.
struct QuietRow {
  const char* m_name;
  double m_peakDbfs;
  const char* m_description;
  int m_imagePeak;  // the largest distance of an image byte from 128
};

class AudioQuietTapeTest : public ::testing::TestWithParam<QuietRow> {};

TEST_P(AudioQuietTapeTest, IsNormalisedAndDecodes) {
  const QuietRow& row = GetParam();
  float tapePeak = 0.0f;
  for (uint8_t byte : Tape().m_bytes) tapePeak = std::max(tapePeak, std::abs(ByteLevel(byte)));
  const float amplitude = static_cast<float>(std::pow(10.0, row.m_peakDbfs / 20.0)) / tapePeak;
  const TapeImage image = ImageOf(TapeFile(kWav16, kSampleRate, 1, {0}, Nothing, amplitude));
  ASSERT_TRUE(image.m_outcome) << image.m_outcome.Message();
  EXPECT_EQ(image.m_description, row.m_description);

  int peak = 0;
  const std::vector<uint8_t> bytes = ImageBytes(image);
  for (size_t i = kWavHeaderBytes; i < bytes.size(); ++i) {
    peak = std::max(peak, std::abs(bytes[i] - kCentreLevel));
  }
  EXPECT_NEAR(peak, row.m_imagePeak, 1);

  const Decoded decoded = DecodeImage(bytes, TuningSettings{}.m_skipTime);
  EXPECT_EQ(decoded.m_run.m_result.m_failedRecords, 0);
  EXPECT_EQ(decoded.m_data, Flatten(Tape().m_records)) << decoded.m_run.m_log;
}

// -1 dBFS is 114 levels of 128; -19 dBFS is 14.
INSTANTIATE_TEST_SUITE_P(
    AudioTapeImage, AudioQuietTapeTest,
    ::testing::Values(QuietRow{"Minus30", -30.0,
                               "Converted from 16-bit 44100 Hz 1 channel(s), WAV: mono channel, "
                               "normalised +29 dB",
                               114},
                      QuietRow{"Minus25", -25.0,
                               "Converted from 16-bit 44100 Hz 1 channel(s), WAV: mono channel, "
                               "normalised +24 dB",
                               114},
                      QuietRow{"Minus19IsLeftAlone", -19.0,
                               "Converted from 16-bit 44100 Hz 1 channel(s), WAV: mono channel",
                               14}),
    [](const auto& info) { return std::string(info.param.m_name); });

// Resampled, normalised and picked from two channels: the same bytes every
// time, and the same from a file on disk as from memory.
TEST(AudioTapeImage, SameRecordingGivesTheSameBytes) {
  const std::vector<uint8_t> file =
      TapeFile(kWav16, 48000, 2, {1}, Noise, static_cast<float>(std::pow(10.0, -26.0 / 20.0)));
  const TapeImage first = ImageOf(file, ChannelChoice::Right);
  ASSERT_TRUE(first.m_outcome) << first.m_outcome.Message();
  ASSERT_GT(first.m_gainDb, 0.0);
  EXPECT_EQ(ImageBytes(ImageOf(file, ChannelChoice::Right)), ImageBytes(first));

  TempDir folder;
  AudioFile onDisk;
  ASSERT_TRUE(onDisk.Open(folder.Write("quiet.wav", file)));
  const TapeImage fromDisk = BuildTapeImage(onDisk, {kSampleRate, ChannelChoice::Right});
  EXPECT_EQ(ImageBytes(fromDisk), ImageBytes(first));
  EXPECT_EQ(fromDisk.m_description, first.m_description);
}

// Auto on a compressed recording makes every channel's image until one leads
// clearly, then the leader's alone; a channel that overtakes it later gets
// its own pass (its progress runs from 0 again). Either way the image is the
// chosen channel's, byte for byte.
TEST(AudioTapeImage, AutoTakesTheChannelThatLeadsAtTheEnd) {
  constexpr int kRate = 8000;
  struct Row {
    const char* m_name;
    double m_leftFrom, m_leftTo, m_rightFrom, m_rightTo;  // seconds of tone in each
    int m_channel;
    bool m_secondPass;
  };
  const Row rows[] = {
      {"the left leads, then the right overtakes it", 0, 40, 40, 160, 1, true},
      {"the left leads clearly to the end", 0, 160, 0, 0, 0, false},
      {"no channel leads clearly", 0, 160, 0, 100, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.m_name);
    const std::vector<float> tone = Tone(kRate, 160.0);
    std::vector<float> frames(2 * tone.size());
    for (size_t i = 0; i < tone.size(); ++i) {
      const double t = static_cast<double>(i) / kRate;
      frames[2 * i] = t >= row.m_leftFrom && t < row.m_leftTo ? tone[i] : 0.0f;
      frames[2 * i + 1] = t >= row.m_rightFrom && t < row.m_rightTo ? tone[i] : 0.0f;
    }
    const std::vector<uint8_t> file = Encode(kFlac16, kRate, 2, frames);
    std::vector<double> reports;
    const TapeImage automatic = ImageOf(file, ChannelChoice::Auto, [&reports](double f) {
      reports.push_back(f);
      return true;
    });
    ASSERT_TRUE(automatic.m_outcome) << automatic.m_outcome.Message();
    EXPECT_EQ(automatic.m_channel, row.m_channel);
    EXPECT_EQ(!std::is_sorted(reports.begin(), reports.end()), row.m_secondPass);
    const ChannelChoice chosen = row.m_channel == 0 ? ChannelChoice::Left : ChannelChoice::Right;
    EXPECT_EQ(ImageBytes(automatic), ImageBytes(ImageOf(file, chosen)));
  }
}

// A recording whose image would pass what a WAV file holds (4 GB; here a
// smaller limit stands for it) is converted up to the limit, and the warning
// says how far: no pass over the rest of it, no refusal.
TEST(AudioTapeImage, ARecordingTooLongForAnImageIsReadUpToTheLimit) {
  const std::vector<uint8_t> file = TapeFile(kWav16, 48000);
  AudioFile audio;
  ASSERT_TRUE(audio.Open(std::make_shared<MemoryByteSource>(file)));
  TapeImageOptions options{kSampleRate};
  options.m_maxSamples = kSampleRate;  // one second
  const TapeImage image = BuildTapeImage(audio, options);
  ASSERT_TRUE(image.m_outcome) << image.m_outcome.Message();
  const std::vector<uint8_t> bytes = ImageBytes(image);
  ASSERT_LE(bytes.size(), kWavHeaderBytes + static_cast<size_t>(kSampleRate));
  EXPECT_GE(bytes.size(), kWavHeaderBytes + static_cast<size_t>(kSampleRate) - 1);
  EXPECT_EQ(image.m_warning,
            "The recording is longer than a WAV file of 4 GB holds: it is read "
            "up to 1.00 s of " +
                FixedText(audio.Format().Seconds(), 2) + " s.");
  // The second it holds is the whole recording's first second, but for the
  // resampler's last 20 milliseconds or so, which end where the input ends.
  const std::vector<uint8_t> whole = ImageBytes(BuildTapeImage(audio, {kSampleRate}));
  const auto differ =
      std::mismatch(bytes.begin() + kWavHeaderBytes, bytes.end(), whole.begin() + kWavHeaderBytes);
  EXPECT_GE(differ.first - bytes.begin(), static_cast<std::ptrdiff_t>(bytes.size()) - 1024);
}

// The rate is the caller's: the header says it and the length follows it,
// and the image is made in a file, not in memory.
TEST(AudioTapeImage, ImageHasTheRateAskedFor) {
  const std::vector<uint8_t> file = TapeFile(kWav16, 48000);
  AudioFile audio;
  ASSERT_TRUE(audio.Open(std::make_shared<MemoryByteSource>(file)));
  const int64_t frames = audio.Format().m_frames;
  for (int rate : {kSampleRate, 22050, 96000}) {
    SCOPED_TRACE(rate);
    const TapeImage image = BuildTapeImage(audio, {rate});
    ASSERT_TRUE(image.m_outcome) << image.m_outcome.Message();
    const size_t samples = static_cast<size_t>(std::llround(frames * double(rate) / 48000.0));
    const std::vector<uint8_t> bytes = ImageBytes(image);
    ASSERT_EQ(bytes.size(), kWavHeaderBytes + samples);
    // Made in a file, not in memory, however long the recording.
    EXPECT_TRUE(image.m_bytes->InMemory().empty());
    // The header as WavFile writes it for 44100 Hz, with this rate and length.
    std::vector<uint8_t> header = WavFile(std::vector<uint8_t>(samples, kCentreLevel));
    header.resize(kWavHeaderBytes);
    for (int at : {24, 28}) {
      for (int i = 0; i < 4; ++i) header[at + i] = static_cast<uint8_t>(rate >> (8 * i));
    }
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + kWavHeaderBytes), header);
  }
}

// Progress runs from 0 to 1 across both passes, a report a block of samples,
// and false from the callback stops either pass.
TEST(AudioTapeImage, ProgressReportsOnceABlockAndCancels) {
  const std::vector<uint8_t> file = TapeFile(kWav16, 48000, 2, {0});
  AudioFile audio;
  ASSERT_TRUE(audio.Open(std::make_shared<MemoryByteSource>(file)));
  const int64_t frames = audio.Format().m_frames;

  std::vector<double> reports;
  const TapeImage image = BuildTapeImage(audio, {kSampleRate}, [&reports](double fraction) {
    reports.push_back(fraction);
    return true;
  });
  ASSERT_TRUE(image.m_outcome) << image.m_outcome.Message();
  ASSERT_FALSE(reports.empty());
  EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
  EXPECT_GT(reports.front(), 0.0);
  EXPECT_LE(reports.front(), 0.5);
  EXPECT_DOUBLE_EQ(reports.back(), 1.0);
  EXPECT_TRUE(std::find(reports.begin(), reports.end(), 0.5) != reports.end());
  // Two passes of blocks of a few thousand samples, not one report a sample.
  EXPECT_GE(reports.size(), 4u);
  EXPECT_LE(reports.size(), static_cast<size_t>(2 * (frames / 1024 + 2)));

  for (double stopAt : {0.0, 0.5}) {
    SCOPED_TRACE(stopAt);
    int calls = 0;
    const TapeImage stopped =
        BuildTapeImage(audio, {kSampleRate}, [&calls, stopAt](double fraction) {
          ++calls;
          return fraction <= stopAt;
        });
    EXPECT_EQ(stopped.m_outcome.Message(), "Cancelled.");
    EXPECT_EQ(stopped.m_bytes, nullptr);
    const auto passed = std::count_if(reports.begin(), reports.end(),
                                      [stopAt](double fraction) { return fraction <= stopAt; });
    EXPECT_EQ(calls, passed + 1);
  }
}

}  // namespace
}  // namespace tavlin::test
