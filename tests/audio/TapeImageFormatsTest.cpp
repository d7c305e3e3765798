// One tape, written by libsndfile in every format and layout Tavlin takes,
// comes back from Start as the same three records, each read OK. Every row
// also pins the line the log shows about the conversion.
#include <gtest/gtest.h>
#include <sndfile.h>

#include "AudioFixtures.h"

namespace tavlin::test {
namespace {

struct FormatRow {
  const char* m_name;
  int m_format;
  int m_rate;
  int m_channels;
  std::vector<int> m_carriers;  // the channels that hold the tape
  const char* m_description;
  double m_compression = kDefaultCompression;
};

class TapeImageFormatTest : public ::testing::TestWithParam<FormatRow> {};

TEST_P(TapeImageFormatTest, DecodesToTheSameRecords) {
  const FormatRow& row = GetParam();
  const std::vector<uint8_t> file =
      TapeFile(row.m_format, row.m_rate, row.m_channels, row.m_carriers, Nothing, kTapeAmplitude,
               row.m_compression);
  ASSERT_FALSE(file.empty());
  const TapeImage image = ImageOf(file);
  ASSERT_TRUE(image.m_outcome) << image.m_outcome.Message();
  EXPECT_EQ(image.m_description, row.m_description);
  EXPECT_EQ(image.m_warning, "");

  const Decoded decoded = DecodeImage(ImageBytes(image), TuningSettings{}.m_skipTime);
  EXPECT_EQ(decoded.m_run.m_result.m_filesFinished, 1) << decoded.m_run.m_log;
  EXPECT_EQ(decoded.m_run.m_result.m_failedRecords, 0);
  EXPECT_NE(decoded.m_run.m_log.find(CleanFileLog(kTapeRecords, "TAPE1")), std::string::npos)
      << decoded.m_run.m_log;
  EXPECT_EQ(decoded.m_data, Flatten(Tape().m_records));
}

INSTANTIATE_TEST_SUITE_P(
    AudioFormats, TapeImageFormatTest,
    ::testing::Values(
        FormatRow{"Pcm8At22050",
                  SF_FORMAT_WAV | SF_FORMAT_PCM_U8,
                  22050,
                  1,
                  {0},
                  "Converted from 8-bit 22050 Hz 1 channel(s), WAV: mono channel"},
        FormatRow{"Pcm16",
                  kWav16,
                  44100,
                  1,
                  {0},
                  "Converted from 16-bit 44100 Hz 1 channel(s), WAV: mono channel"},
        FormatRow{"Pcm24",
                  SF_FORMAT_WAV | SF_FORMAT_PCM_24,
                  44100,
                  1,
                  {0},
                  "Converted from 24-bit 44100 Hz 1 channel(s), WAV: mono channel"},
        FormatRow{"Pcm32",
                  SF_FORMAT_WAV | SF_FORMAT_PCM_32,
                  44100,
                  1,
                  {0},
                  "Converted from 32-bit 44100 Hz 1 channel(s), WAV: mono channel"},
        FormatRow{"Float",
                  SF_FORMAT_WAV | SF_FORMAT_FLOAT,
                  44100,
                  1,
                  {0},
                  "Converted from 32-bit float 44100 Hz 1 channel(s), WAV: mono channel"},
        FormatRow{"Double",
                  SF_FORMAT_WAV | SF_FORMAT_DOUBLE,
                  44100,
                  1,
                  {0},
                  "Converted from 64-bit float 44100 Hz 1 channel(s), WAV: mono channel"},
        // WAVE_FORMAT_EXTENSIBLE, and its 64-bit sibling.
        FormatRow{"Extensible24",
                  SF_FORMAT_WAVEX | SF_FORMAT_PCM_24,
                  48000,
                  1,
                  {0},
                  "Converted from 24-bit 48000 Hz 1 channel(s), WAV: mono channel"},
        FormatRow{"Rf64",
                  SF_FORMAT_RF64 | SF_FORMAT_PCM_16,
                  44100,
                  1,
                  {0},
                  "Converted from 16-bit 44100 Hz 1 channel(s), RF64: mono channel"},
        FormatRow{"Aiff",
                  SF_FORMAT_AIFF | SF_FORMAT_PCM_16,
                  44100,
                  1,
                  {0},
                  "Converted from 16-bit 44100 Hz 1 channel(s), AIFF: mono channel"},
        FormatRow{"StereoLeft",
                  kWav16,
                  44100,
                  2,
                  {0},
                  "Converted from 16-bit 44100 Hz 2 channel(s), WAV: left channel"},
        FormatRow{"StereoRight",
                  kWav16,
                  44100,
                  2,
                  {1},
                  "Converted from 16-bit 44100 Hz 2 channel(s), WAV: right channel"},
        FormatRow{"StereoBoth",
                  kWav16,
                  44100,
                  2,
                  {0, 1},
                  "Converted from 16-bit 44100 Hz 2 channel(s), WAV: left channel"},
        FormatRow{"SixChannelsFourth",
                  kWav16,
                  44100,
                  6,
                  {3},
                  "Converted from 16-bit 44100 Hz 6 channel(s), WAV: fourth channel"},
        FormatRow{"Rate22050",
                  kWav16,
                  22050,
                  1,
                  {0},
                  "Converted from 16-bit 22050 Hz 1 channel(s), WAV: mono channel"},
        FormatRow{"Rate48000",
                  kWav16,
                  48000,
                  1,
                  {0},
                  "Converted from 16-bit 48000 Hz 1 channel(s), WAV: mono channel"},
        FormatRow{"Rate96000",
                  kWav16,
                  96000,
                  1,
                  {0},
                  "Converted from 16-bit 96000 Hz 1 channel(s), WAV: mono channel"},
        FormatRow{"Flac",
                  SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
                  48000,
                  2,
                  {0, 1},
                  "Converted from 16-bit 48000 Hz 2 channel(s), FLAC: left channel"},
        FormatRow{"OggVorbis",
                  SF_FORMAT_OGG | SF_FORMAT_VORBIS,
                  44100,
                  1,
                  {0},
                  "Converted from 44100 Hz 1 channel(s), Ogg Vorbis: mono channel"},
        // At libsndfile's default (about 55 kb/s for this channel) Opus keeps
        // every centre crossing but bends the cells' shapes by up to 24 of 90
        // levels (23 dB SNR); the Sine templates then misread a few cells and
        // one record loses both copies. From about 96 kb/s (level 0.6) on, it
        // reads; Vorbis and MP3 at their defaults read as they are.
        FormatRow{"OggOpus",
                  SF_FORMAT_OGG | SF_FORMAT_OPUS,
                  48000,
                  2,
                  {1},
                  "Converted from 48000 Hz 2 channel(s), Ogg Opus: right channel",
                  0.5},
        FormatRow{"Mp3",
                  SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III,
                  44100,
                  1,
                  {0},
                  "Converted from 44100 Hz 1 channel(s), MP3: mono channel"},
        FormatRow{"Mp3At48000Stereo",
                  SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III,
                  48000,
                  2,
                  {0},
                  "Converted from 48000 Hz 2 channel(s), MP3: left channel"}),
    [](const auto& info) { return std::string(info.param.m_name); });

}  // namespace
}  // namespace tavlin::test
