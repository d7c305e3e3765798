// The recording reader: what it says about a file, what it refuses and why,
// and which samples each channel choice reads.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <functional>
#include <limits>

#include "AudioFixtures.h"
#include "core/FiadTestFiles.h"

namespace tavlin::test {
namespace {

// A 16-bit WAV whose RIFF and data sizes claim 4 GB: what a recorder leaves
// when it stops before it can write the real sizes.
std::vector<uint8_t> ClaimsFourGigabytes() {
  std::vector<uint8_t> file = ToneFile(kWav16, 44100, 1.0);
  for (int offset : {4, 40}) {
    for (int i = 0; i < 4; ++i) file.at(offset + i) = 0xFF;
  }
  return file;
}

std::vector<uint8_t> FirstBytes(std::vector<uint8_t> file, size_t count) {
  file.resize(count);
  return file;
}

// --- Description -------------------------------------------------------------

struct DescribeRow {
  const char* m_name;
  int m_format;
  int m_rate;
  int m_channels;
  const char* m_text;
};

class AudioDescribeTest : public ::testing::TestWithParam<DescribeRow> {};

TEST_P(AudioDescribeTest, SaysWhatTheFileIs) {
  const DescribeRow& row = GetParam();
  const std::vector<uint8_t> file = ToneFile(row.m_format, row.m_rate, 0.5, row.m_channels);
  AudioFile audio;
  const Outcome opened = audio.Open(std::make_shared<MemoryByteSource>(file));
  ASSERT_TRUE(opened) << opened.Message();
  EXPECT_EQ(audio.Describe(), row.m_text);
  EXPECT_EQ(audio.Format().m_rate, row.m_rate);
  EXPECT_EQ(audio.Format().m_channels, row.m_channels);
  EXPECT_DOUBLE_EQ(audio.Format().Seconds(), 0.5);
}

INSTANTIATE_TEST_SUITE_P(
    AudioFile, AudioDescribeTest,
    ::testing::Values(DescribeRow{"Wav8", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 22050, 1,
                                  "WAV, 8-bit PCM, 22050 Hz, 1 channel, 11025 frames (0.5 s)"},
                      DescribeRow{"Wav16Stereo", kWav16, 48000, 2,
                                  "WAV, 16-bit PCM, 48000 Hz, 2 channels, 24000 frames (0.5 s)"},
                      DescribeRow{"ExtensibleFloat", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 96000, 1,
                                  "WAV, 32-bit float, 96000 Hz, 1 channel, 48000 frames (0.5 s)"},
                      DescribeRow{"Rf64Pcm24", SF_FORMAT_RF64 | SF_FORMAT_PCM_24, 44100, 1,
                                  "RF64, 24-bit PCM, 44100 Hz, 1 channel, 22050 frames (0.5 s)"},
                      DescribeRow{"Aiff32", SF_FORMAT_AIFF | SF_FORMAT_PCM_32, 44100, 1,
                                  "AIFF, 32-bit PCM, 44100 Hz, 1 channel, 22050 frames (0.5 s)"},
                      DescribeRow{"Flac", kFlac16, 44100, 2,
                                  "FLAC, 16-bit PCM, 44100 Hz, 2 channels, 22050 frames (0.5 s)"},
                      DescribeRow{"Vorbis", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 1,
                                  "Ogg Vorbis, Vorbis, 44100 Hz, 1 channel, 22050 frames (0.5 s)"},
                      DescribeRow{"Opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 1,
                                  "Ogg Opus, Opus, 48000 Hz, 1 channel, 24000 frames (0.5 s)"},
                      DescribeRow{"Mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 1,
                                  "MP3, MPEG layer III, 44100 Hz, 1 channel, 22050 frames (0.5 s)"},
                      DescribeRow{"ULawFallsBackToItsCodecName", SF_FORMAT_WAV | SF_FORMAT_ULAW,
                                  8000, 1,
                                  "WAV u-law, u-law, 8000 Hz, 1 channel, 4000 frames (0.5 s)"}),
    [](const auto& info) { return std::string(info.param.m_name); });

// --- What is refused, and what is converted all the same --------------------

struct InputRow {
  const char* m_name;
  // Opens the recording; bytes in memory are kept in `bytes` for the test.
  std::function<Outcome(AudioFile&, const TempDir&, std::vector<uint8_t>& bytes)> m_open;
  const char* m_openMessage;        // "" when the recording opens
  const char* m_description = "";   // Describe() once open
  const char* m_imageMessage = "";  // "" when the image is made
  const char* m_warning = "";       // the image's warning
};

using Opener = std::function<Outcome(AudioFile&, const TempDir&, std::vector<uint8_t>&)>;

// Opens the bytes `make` gives from memory.
Opener Memory(std::function<std::vector<uint8_t>()> make) {
  return [make](AudioFile& audio, const TempDir&, std::vector<uint8_t>& bytes) {
    bytes = make();
    return audio.Open(std::make_shared<MemoryByteSource>(bytes));
  };
}

class AudioInputTest : public ::testing::TestWithParam<InputRow> {};

TEST_P(AudioInputTest, GivesItsMessage) {
  const InputRow& row = GetParam();
  TempDir folder;
  std::vector<uint8_t> bytes;  // the reader keeps a view of them
  AudioFile audio;
  const Outcome opened = row.m_open(audio, folder, bytes);
  EXPECT_EQ(opened.Message(), row.m_openMessage);
  if (!opened) return;
  EXPECT_EQ(audio.Describe(), row.m_description);
  const TapeImage image = BuildTapeImage(audio, TapeImageOptions{kSampleRate});
  EXPECT_EQ(image.m_outcome.Message(), row.m_imageMessage);
  EXPECT_EQ(image.m_warning, row.m_warning);
  if (image.m_outcome) {
    // As long as the samples read last, at the image's rate.
    const double seconds = static_cast<double>(image.m_levels.m_frames) / audio.Format().m_rate;
    EXPECT_EQ(ImageBytes(image).size(), kWavHeaderBytes + std::lround(seconds * kSampleRate));
  }
}

INSTANTIATE_TEST_SUITE_P(
    AudioFile, AudioInputTest,
    ::testing::Values(
        // A FLAC cut in half: libFLAC loses sync at the cut; the blocks before
        // it are converted and the log is told.
        InputRow{"TruncatedFlac", Memory([] {
                   const std::vector<uint8_t> whole = ToneFile(kFlac16, 44100, 2.0);
                   return FirstBytes(whole, whole.size() / 2);
                 }),
                 "", "FLAC, 16-bit PCM, 44100 Hz, 1 channel, 88200 frames (2.0 s)", "",
                 "The recording breaks off at 0.93 s of 2.00 s (flac decoder lost sync)."},
        // Only the FLAC header is left: nothing can be converted.
        InputRow{"FlacHeaderOnly",
                 Memory([] { return FirstBytes(ToneFile(kFlac16, 44100, 2.0), 100); }), "",
                 "FLAC, 16-bit PCM, 44100 Hz, 1 channel, 88200 frames (2.0 s)",
                 "The recording cannot be read: flac decoder lost sync.", ""},
        // libsndfile takes the length from the file, not the header: the
        // second that is there is converted.
        InputRow{"HeaderClaimsFourGigabytes", Memory(ClaimsFourGigabytes), "",
                 "WAV, 16-bit PCM, 44100 Hz, 1 channel, 44100 frames (1.0 s)", "", ""},
        InputRow{"NoFrames", Memory([] { return Encode(kWav16, 44100, 1, std::vector<float>{}); }),
                 "The recording holds no samples."},
        InputRow{"ThirtyTwoChannels",
                 Memory([] { return Encode(kWav16, 44100, 32, std::vector<float>(32 * 100)); }),
                 "The recording has 32 channels; Tavlin reads at most 8."},
        InputRow{"Rate4000", Memory([] { return ToneFile(kWav16, 4000, 0.1); }),
                 "The recording's sample rate is 4000 Hz; Tavlin reads 8000 to 384000 Hz."},
        InputRow{"Rate400000", Memory([] { return ToneFile(kWav16, 400000, 0.01); }),
                 "The recording's sample rate is 400000 Hz; Tavlin reads 8000 to 384000 Hz."},
        InputRow{"EmptyBytes", Memory([] { return std::vector<uint8_t>{}; }),
                 "The recording cannot be read: Format not recognised."},
        InputRow{"TextNamedFlac",
                 [](AudioFile& audio, const TempDir& folder, std::vector<uint8_t>&) {
                   const std::string text = "These are the notes of side A, not a recording.\n";
                   return audio.Open(folder.Write("side-a.flac", Bytes(text.begin(), text.end())));
                 },
                 "The recording cannot be read: Format not recognised."},
        InputRow{"MissingFile",
                 [](AudioFile& audio, const TempDir& folder, std::vector<uint8_t>&) {
                   return audio.Open(folder.File("gone.wav"));
                 },
                 "The recording cannot be read: No such file or directory."},
        InputRow{"FileOnDisk",
                 [](AudioFile& audio, const TempDir& folder, std::vector<uint8_t>&) {
                   return audio.Open(folder.Write("tone.wav", ToneFile(kWav16, 48000, 0.3)));
                 },
                 "", "WAV, 16-bit PCM, 48000 Hz, 1 channel, 14400 frames (0.3 s)", "", ""}),
    [](const auto& info) { return std::string(info.param.m_name); });

// --- Channels ------------------------------------------------------------------

TEST(AudioChannelChoice, NamesAreParsed) {
  const std::pair<const char*, ChannelChoice> names[] = {{"auto", ChannelChoice::Auto},
                                                         {"left", ChannelChoice::Left},
                                                         {"right", ChannelChoice::Right},
                                                         {"mix", ChannelChoice::Mix}};
  for (const auto& [name, choice] : names) EXPECT_EQ(ParseChannelChoice(name), choice) << name;
  EXPECT_EQ(ParseChannelChoice("Left"), std::nullopt);
  EXPECT_EQ(ParseChannelChoice(""), std::nullopt);
}

// The name of a choice, for a test's trace.
std::string NameOf(ChannelChoice choice) {
  constexpr const char* kNames[] = {"auto", "left", "right", "mix"};
  return kNames[static_cast<int>(choice)];
}

TEST(AudioChannelChoice, ChannelsAreNamedForTheLog) {
  EXPECT_EQ(ChannelName(0, 1), "mono");
  EXPECT_EQ(ChannelName(0, 2), "left");
  EXPECT_EQ(ChannelName(1, 2), "right");
  EXPECT_EQ(ChannelName(2, 3), "third");
  EXPECT_EQ(ChannelName(kMaxChannels - 1, kMaxChannels), "eighth");
  EXPECT_EQ(ChannelName(kMixedChannel, 2), "mixed");
}

// Three channels with different known levels, written as 16-bit samples so
// that every level is exact: channel c at frame i holds (c + 1) * 1000 + i.
class AudioChannelSourceTest : public ::testing::Test {
 protected:
  static constexpr int kChannels = 3;
  static constexpr int kFrames = 10000;  // more than one block

  void SetUp() override {
    std::vector<int16_t> frames;
    for (int i = 0; i < kFrames; ++i) {
      for (int c = 0; c < kChannels; ++c) frames.push_back(static_cast<int16_t>(Level(c, i)));
    }
    m_file = Encode<int16_t>(kWav16, 44100, kChannels, frames);
    ASSERT_TRUE(m_audio.Open(std::make_shared<MemoryByteSource>(m_file)));
    ASSERT_EQ(m_audio.Format().m_channels, kChannels);
  }
  static int Level(int channel, int frame) { return (channel + 1) * 1000 + frame; }
  static float Sample(int channel, int frame) { return Level(channel, frame) / 32768.0f; }

  std::vector<float> ReadAll(ChannelChoice choice, int& channel) {
    std::unique_ptr<ChannelSource> source;
    const Outcome opened = m_audio.Source(choice, source);
    EXPECT_TRUE(opened) << opened.Message();
    if (!opened) return {};
    EXPECT_EQ(source->SampleRate(), 44100.0);
    EXPECT_EQ(source->Length(), kFrames);
    channel = source->Channel();
    std::vector<float> samples;
    std::vector<float> block(777);  // not a divisor of libsndfile's blocks
    while (size_t got = source->Read(block))
      samples.insert(samples.end(), block.begin(), block.begin() + got);
    return samples;
  }

  std::vector<uint8_t> m_file;
  AudioFile m_audio;
};

TEST_F(AudioChannelSourceTest, LeftRightAndMixReadWhatTheySay) {
  struct Row {
    ChannelChoice m_choice;
    int m_channel;
    std::function<float(int frame)> m_expected;
  };
  const Row rows[] = {
      {ChannelChoice::Left, 0, [](int i) { return Sample(0, i); }},
      {ChannelChoice::Right, 1, [](int i) { return Sample(1, i); }},
      {ChannelChoice::Mix, kMixedChannel,
       [](int i) { return (Sample(0, i) + Sample(1, i) + Sample(2, i)) / 3.0f; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(NameOf(row.m_choice));
    int channel = -2;
    const std::vector<float> samples = ReadAll(row.m_choice, channel);
    EXPECT_EQ(channel, row.m_channel);
    ASSERT_EQ(samples.size(), static_cast<size_t>(kFrames));
    for (int i = 0; i < kFrames; ++i) {
      ASSERT_NEAR(samples[i], row.m_expected(i), 1e-6f) << "frame " << i;
    }
  }
}

TEST(AudioChannels, RightOfAMonoRecordingIsRefused) {
  const std::vector<uint8_t> file = ToneFile(kWav16, 44100, 0.1);
  AudioFile audio;
  ASSERT_TRUE(audio.Open(std::make_shared<MemoryByteSource>(file)));
  std::unique_ptr<ChannelSource> source;
  EXPECT_EQ(audio.Source(ChannelChoice::Right, source).Message(),
            "The recording has one channel; there is no right channel.");
  EXPECT_EQ(BuildTapeImage(audio, {kSampleRate, ChannelChoice::Right}).m_outcome.Message(),
            "The recording has one channel; there is no right channel.");
  // Left and mix of a mono recording are its one channel.
  for (ChannelChoice choice : {ChannelChoice::Left, ChannelChoice::Mix, ChannelChoice::Auto}) {
    ASSERT_TRUE(audio.Source(choice, source));
    EXPECT_EQ(source->Channel(), 0);
  }
}

// A float recording may hold anything: NaN is read as silence, and levels
// beyond full scale are clamped, so every source keeps to [-1, 1].
TEST(AudioChannels, FloatSamplesAreKeptToFullScale) {
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<float> written = {std::nanf(""), 2.0f, -3.0f, 0.5f, inf, -inf, -0.25f};
  const std::vector<float> expected = {0.0f, 1.0f, -1.0f, 0.5f, 1.0f, -1.0f, -0.25f};
  const std::vector<uint8_t> file = Encode(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1, written);
  AudioFile audio;
  ASSERT_TRUE(audio.Open(std::make_shared<MemoryByteSource>(file)));
  std::unique_ptr<ChannelSource> source;
  ASSERT_TRUE(audio.Source(ChannelChoice::Left, source));
  std::vector<float> read(16);
  read.resize(source->Read(read));
  EXPECT_EQ(read, expected);

  ChannelLevels levels;
  ASSERT_TRUE(audio.MeasureLevels(levels));
  EXPECT_EQ(levels.m_peak[0], 1.0f);
  EXPECT_TRUE(std::isfinite(levels.m_bandEnergy[0]));
}

// Auto takes the channel that carries the tape when the other holds hum or
// broadband noise with more energy overall but less in the tape band, and the
// image of that channel decodes.
struct AutoRow {
  const char* m_name;
  Filler m_other;
  int m_tapeChannel;
  const char* m_description;
};

class AudioAutoChannelTest : public ::testing::TestWithParam<AutoRow> {
 protected:
  static constexpr float kQuietTape = 0.3f;

  void SetUp() override {
    const AutoRow& row = GetParam();
    const std::vector<float> tape = TapeSamples(kQuietTape);
    // The test means something only if the other channel is the louder one.
    double tapeEnergy = 0.0;
    double otherEnergy = 0.0;
    for (size_t i = 0; i < tape.size(); ++i) {
      tapeEnergy += tape[i] * tape[i];
      otherEnergy += row.m_other(i, kSampleRate) * row.m_other(i, kSampleRate);
    }
    ASSERT_GT(otherEnergy, 1.5 * tapeEnergy);
    m_file = Encode(kWav16, kSampleRate, 2,
                    Frames(tape, kSampleRate, 2, {row.m_tapeChannel}, row.m_other));
    ASSERT_FALSE(m_file.empty());
  }
  std::vector<uint8_t> m_file;
};

TEST_P(AudioAutoChannelTest, PicksTheTape) {
  const AutoRow& row = GetParam();
  const TapeImage image = ImageOf(m_file, ChannelChoice::Auto);
  ASSERT_TRUE(image.m_outcome) << image.m_outcome.Message();
  EXPECT_EQ(image.m_channel, row.m_tapeChannel);
  EXPECT_EQ(image.m_description, row.m_description);
  const Decoded decoded = DecodeImage(ImageBytes(image), TuningSettings{}.m_skipTime);
  EXPECT_EQ(decoded.m_run.m_result.m_failedRecords, 0);
  EXPECT_EQ(decoded.m_data, Flatten(Tape().m_records));
}

INSTANTIATE_TEST_SUITE_P(
    AudioFile, AudioAutoChannelTest,
    ::testing::Values(AutoRow{"HumLeftTapeRight", Hum, 1,
                              "Converted from 16-bit 44100 Hz 2 channel(s), WAV: right channel"},
                      AutoRow{"TapeLeftHumRight", Hum, 0,
                              "Converted from 16-bit 44100 Hz 2 channel(s), WAV: left channel"},
                      AutoRow{"NoiseLeftTapeRight", Noise, 1,
                              "Converted from 16-bit 44100 Hz 2 channel(s), WAV: right channel"},
                      AutoRow{"TapeLeftNoiseRight", Noise, 0,
                              "Converted from 16-bit 44100 Hz 2 channel(s), WAV: left channel"}),
    [](const auto& info) { return std::string(info.param.m_name); });

// The tape image follows the choice it is given, even against the levels.
TEST(AudioChannels, ImageReadsTheChosenChannel) {
  struct Row {
    ChannelChoice m_choice;
    const char* m_description;
    int m_files;  // files Start finds on the image
  };
  const std::vector<uint8_t> file = TapeFile(kWav16, kSampleRate, 2, {1});
  const Row rows[] = {
      {ChannelChoice::Left, "Converted from 16-bit 44100 Hz 2 channel(s), WAV: left channel", 0},
      {ChannelChoice::Right, "Converted from 16-bit 44100 Hz 2 channel(s), WAV: right channel", 1},
      // Half the tape's level: still read.
      {ChannelChoice::Mix, "Converted from 16-bit 44100 Hz 2 channel(s), WAV: mixed channel", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(NameOf(row.m_choice));
    const TapeImage image = ImageOf(file, row.m_choice);
    ASSERT_TRUE(image.m_outcome) << image.m_outcome.Message();
    EXPECT_EQ(image.m_description, row.m_description);
    EXPECT_EQ(
        DecodeImage(ImageBytes(image), TuningSettings{}.m_skipTime).m_run.m_result.m_filesFinished,
        row.m_files);
  }
}

}  // namespace
}  // namespace tavlin::test
