// The tape image itself: 8-bit recordings pass through unchanged, quiet ones
// are brought up, the bytes are the same every time and from disk or memory,
// the image is as long as its rate says and never regrown, and progress
// reports and cancels once a block.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>

#include "AudioFixtures.h"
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
    EXPECT_EQ(image.m_bytes, WavFile(bytes));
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
  for (size_t i = kWavHeaderBytes; i < image.m_bytes.size(); ++i) {
    peak = std::max(peak, std::abs(image.m_bytes[i] - kCentreLevel));
  }
  EXPECT_NEAR(peak, row.m_imagePeak, 1);

  const Decoded decoded = DecodeImage(image.m_bytes, TuningSettings{}.m_skipTime);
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
  EXPECT_EQ(ImageOf(file, ChannelChoice::Right).m_bytes, first.m_bytes);

  TempDir folder;
  AudioFile onDisk;
  ASSERT_TRUE(onDisk.Open(folder.Write("quiet.wav", file)));
  const TapeImage fromDisk = BuildTapeImage(onDisk, {kSampleRate, ChannelChoice::Right});
  EXPECT_EQ(fromDisk.m_bytes, first.m_bytes);
  EXPECT_EQ(fromDisk.m_description, first.m_description);
}

// The rate is the caller's: the header says it and the length follows it,
// and the image is reserved once at its full length.
TEST(AudioTapeImage, ImageHasTheRateAskedFor) {
  const std::vector<uint8_t> file = TapeFile(kWav16, 48000);
  AudioFile audio;
  ASSERT_TRUE(audio.OpenMemory(file));
  const int64_t frames = audio.Format().m_frames;
  for (int rate : {kSampleRate, 22050, 96000}) {
    SCOPED_TRACE(rate);
    const TapeImage image = BuildTapeImage(audio, {rate});
    ASSERT_TRUE(image.m_outcome) << image.m_outcome.Message();
    const size_t samples = static_cast<size_t>(std::llround(frames * double(rate) / 48000.0));
    ASSERT_EQ(image.m_bytes.size(), kWavHeaderBytes + samples);
    EXPECT_EQ(image.m_bytes.capacity(), image.m_bytes.size());
    // The header as WavFile writes it for 44100 Hz, with this rate and length.
    std::vector<uint8_t> header = WavFile(std::vector<uint8_t>(samples, kCentreLevel));
    header.resize(kWavHeaderBytes);
    for (int at : {24, 28}) {
      for (int i = 0; i < 4; ++i) header[at + i] = static_cast<uint8_t>(rate >> (8 * i));
    }
    EXPECT_EQ(
        std::vector<uint8_t>(image.m_bytes.begin(), image.m_bytes.begin() + kWavHeaderBytes),
        header);
  }
}

// Progress runs from 0 to 1 across both passes, a report a block of samples,
// and false from the callback stops either pass.
TEST(AudioTapeImage, ProgressReportsOnceABlockAndCancels) {
  const std::vector<uint8_t> file = TapeFile(kWav16, 48000, 2, {0});
  AudioFile audio;
  ASSERT_TRUE(audio.OpenMemory(file));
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
    EXPECT_TRUE(stopped.m_bytes.empty());
    const auto passed = std::count_if(reports.begin(), reports.end(),
                                      [stopAt](double fraction) { return fraction <= stopAt; });
    EXPECT_EQ(calls, passed + 1);
  }
}

}  // namespace
}  // namespace tavlin::test
