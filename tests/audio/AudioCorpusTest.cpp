// Real 16-bit recordings from the shared corpus go through the audio layer:
// each converts, and Start runs over its image to the end of the recording.
// Whether Start reads their files is the decoder's business, not this test's.
#include <gtest/gtest.h>

#include <filesystem>

#include "AudioFixtures.h"

namespace tavlin::test {
namespace {

namespace fs = std::filesystem;

struct CorpusRow {
  const char* m_name;
  const char* m_path;  // under the corpus folder
  const char* m_description;
};

class AudioCorpusTest : public ::testing::TestWithParam<CorpusRow> {
 protected:
  void SetUp() override {
    m_path = fs::path(TAVLIN_CORPUS_DIR) / GetParam().m_path;
    if (!fs::exists(m_path)) GTEST_SKIP() << "no corpus file " << m_path;
    ASSERT_TRUE(m_audio.Open(m_path.string()));
  }
  fs::path m_path;
  AudioFile m_audio;
};

TEST_P(AudioCorpusTest, ConvertsAndStartRunsToTheEnd) {
  const TapeImage image = BuildTapeImage(m_audio, {kSampleRate});
  ASSERT_TRUE(image.m_outcome) << image.m_outcome.Message();
  EXPECT_EQ(image.m_description, GetParam().m_description);
  EXPECT_EQ(image.m_warning, "");
  const std::vector<uint8_t> bytes = ImageBytes(image);
  EXPECT_EQ(bytes.size(), kWavHeaderBytes + m_audio.Format().m_frames);

  auto session = CreateSession();
  RunHost host;
  const std::string name = m_path.filename().string();
  const Conversion run = Convert(*session, host, bytes, name);
  EXPECT_EQ(run.m_result.m_end, RunEnd::EndOfFile);
  ASSERT_GE(run.m_log.size(), kEndOfWav.size());
  EXPECT_EQ(run.m_log.substr(0, SearchLines(1, name).size()), SearchLines(1, name));
  EXPECT_EQ(run.m_log.substr(run.m_log.size() - kEndOfWav.size()), kEndOfWav);
}

INSTANTIATE_TEST_SUITE_P(
    AudioCorpus, AudioCorpusTest,
    ::testing::Values(CorpusRow{"DimhoffPrint", "wav/real/dimhoff_ti99_4a_print.wav",
                                "Converted from 16-bit 44100 Hz 1 channel(s), WAV: mono channel"},
                      CorpusRow{"SeanwoMonster", "wav/synth/seanwo_monster.wav",
                                "Converted from 16-bit 44100 Hz 1 channel(s), WAV: mono channel"}),
    [](const auto& info) { return std::string(info.param.m_name); });

}  // namespace
}  // namespace tavlin::test
