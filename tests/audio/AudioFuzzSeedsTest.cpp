// The seeds of the fuzz_audio target: a short stretch of the test tape (the
// end of the leader, the first data mark and the record count) in each format
// Tavlin reads. DISABLED_Write makes them (scripts/make-audio-seeds runs it);
// the other test checks that every committed seed still opens as its row says
// and converts, so the fuzzer starts from recordings libsndfile takes.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>

#include "AudioFixtures.h"
#include "core/FiadTestFiles.h"

namespace tavlin::test {
namespace {

namespace fs = std::filesystem;

const fs::path kSeedFolder = fs::path(TAVLIN_FUZZ_SEED_DIR) / "fuzz_audio";

// Where the stretch starts: 64 cells before the end of the leader.
constexpr size_t kStretchStart = kLeadInSamples + (768 * 8 - 64) * kCell;

struct SeedRow {
  const char* m_file;
  int m_format;
  int m_rate;
  int m_channels;
  std::vector<int> m_carriers;
  double m_seconds;
  const char* m_name;      // AudioFormat::m_name
  const char* m_encoding;  // AudioFormat::m_encoding
  bool m_cutInHalf = false;
};

const std::vector<SeedRow>& SeedRows() {
  static const std::vector<SeedRow> rows = {
      {"tape_u8_22050.wav",
       SF_FORMAT_WAV | SF_FORMAT_PCM_U8,
       22050,
       1,
       {0},
       0.15,
       "WAV",
       "8-bit PCM"},
      {"tape_s16_stereo_48000.wav",
       SF_FORMAT_WAV | SF_FORMAT_PCM_16,
       48000,
       2,
       {1},
       0.05,
       "WAV",
       "16-bit PCM"},
      {"tape_float_extensible_96000.wav",
       SF_FORMAT_WAVEX | SF_FORMAT_FLOAT,
       96000,
       1,
       {0},
       0.01,
       "WAV",
       "32-bit float"},
      {"tape_s24_rf64.wav",
       SF_FORMAT_RF64 | SF_FORMAT_PCM_24,
       44100,
       1,
       {0},
       0.03,
       "RF64",
       "24-bit PCM"},
      {"tape_s16_8000.aiff",
       SF_FORMAT_AIFF | SF_FORMAT_PCM_16,
       8000,
       1,
       {0},
       0.1,
       "AIFF",
       "16-bit PCM"},
      {"tape_stereo.flac",
       SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
       44100,
       2,
       {0, 1},
       0.1,
       "FLAC",
       "16-bit PCM"},
      {"tape_truncated.flac",
       SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
       44100,
       1,
       {0},
       0.2,
       "FLAC",
       "16-bit PCM",
       true},
      {"tape_vorbis.ogg",
       SF_FORMAT_OGG | SF_FORMAT_VORBIS,
       44100,
       1,
       {0},
       0.1,
       "Ogg Vorbis",
       "Vorbis"},
      {"tape_opus.ogg", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 1, {0}, 0.1, "Ogg Opus", "Opus"},
      {"tape.mp3",
       SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III,
       44100,
       1,
       {0},
       0.1,
       "MP3",
       "MPEG layer III"},
  };
  return rows;
}

std::vector<uint8_t> MakeSeed(const SeedRow& row) {
  const std::vector<float> tape = TapeSamples();
  const size_t length = static_cast<size_t>(row.m_seconds * kSampleRate);
  const std::vector<float> stretch(tape.begin() + kStretchStart,
                                   tape.begin() + kStretchStart + length);
  std::vector<uint8_t> file =
      Encode(row.m_format, row.m_rate, row.m_channels,
             Frames(AtRate(stretch, row.m_rate), row.m_rate, row.m_channels, row.m_carriers));
  if (row.m_cutInHalf) file.resize(file.size() / 2);
  return file;
}

// Writes the seeds into the fuzz corpus: run by scripts/make-audio-seeds.
TEST(AudioFuzzSeeds, DISABLED_Write) {
  fs::create_directories(kSeedFolder);
  for (const SeedRow& row : SeedRows()) {
    const std::vector<uint8_t> seed = MakeSeed(row);
    ASSERT_FALSE(seed.empty()) << row.m_file;
    WriteAll((kSeedFolder / row.m_file).string(), seed);
  }
}

TEST(AudioFuzzSeeds, EverySeedOpensAsItsRowSays) {
  ASSERT_TRUE(fs::is_directory(kSeedFolder)) << kSeedFolder;
  for (const SeedRow& row : SeedRows()) {
    SCOPED_TRACE(row.m_file);
    const Bytes bytes = ReadAll((kSeedFolder / row.m_file).string());
    ASSERT_FALSE(bytes.empty());
    AudioFile audio;
    const Outcome opened = audio.OpenMemory(bytes);
    ASSERT_TRUE(opened) << opened.Message();
    EXPECT_EQ(audio.Format().m_name, row.m_name);
    EXPECT_EQ(audio.Format().m_encoding, row.m_encoding);
    EXPECT_EQ(audio.Format().m_rate, row.m_rate);
    EXPECT_EQ(audio.Format().m_channels, row.m_channels);
    const TapeImage image = BuildTapeImage(audio, {kSampleRate});
    EXPECT_TRUE(image.m_outcome) << image.m_outcome.Message();
    EXPECT_EQ(image.m_warning.empty(), !row.m_cutInHalf) << image.m_warning;
  }
}

}  // namespace
}  // namespace tavlin::test
