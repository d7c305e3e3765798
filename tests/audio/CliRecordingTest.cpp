// tavlin-cli with recordings of other formats: decode converts and decodes
// them (the log starts with what it was converted from), convert writes the
// image, info describes it, --channel picks the channel, and a recording that
// cannot be used is refused with its reason and exit status 2.
#include <gtest/gtest.h>

#include <filesystem>

#include "AudioFixtures.h"
#include "Cli.h"
#include "core/CliRun.h"
#include "core/FiadTestFiles.h"

namespace tavlin::test {
namespace {

namespace fs = std::filesystem;

class CliRecordingTest : public ::testing::Test {
 protected:
  TempDir m_dir;
};

// The tape as a 16-bit stereo FLAC at 48 kHz with the signal on the right:
// decoded, converted and described, on the channel the options say.
TEST_F(CliRecordingTest, ARecordingOfAnotherFormatIsConvertedAndDecoded) {
  const std::string flac = m_dir.Write("side a.flac", TapeFile(kFlac16, 48000, 2, {1}, Hum));
  const std::string out = m_dir.File("out");
  const ToolRun decode = RunTool({"decode", flac, "-o", out});
  EXPECT_EQ(decode.m_status, cli::kExitOk) << decode.m_err;
  const std::string note = "Converted from 16-bit 48000 Hz 2 channel(s), FLAC: right channel";
  EXPECT_TRUE(decode.m_out.starts_with(note + "\n\nWav File:side a.flac\n")) << decode.m_out;
  EXPECT_NE(decode.m_out.find("End of Wav File"), std::string::npos);
  const Bytes fiad = ReadAll(out + "/TAPE1.FIAD");
  ASSERT_EQ(fiad.size(), 128u + 256u);
  EXPECT_EQ(Bytes(fiad.begin() + kHeaderBytes, fiad.begin() + kHeaderBytes + 64 * kTapeRecords),
            Flatten(Tape().m_records));

  // The left channel holds only hum: nothing is found there.
  const ToolRun left = RunTool({"decode", flac, "-o", m_dir.File("left"), "--channel", "left"});
  EXPECT_EQ(left.m_status, cli::kExitFailed);
  EXPECT_TRUE(left.m_out.starts_with(
      "Converted from 16-bit 48000 Hz 2 channel(s), FLAC: left channel\n"));

  // convert writes the very image the run walked.
  const std::string image = m_dir.File("image.wav");
  const ToolRun convert = RunTool({"convert", flac, "-o", image});
  EXPECT_EQ(convert.m_status, cli::kExitOk) << convert.m_err;
  EXPECT_EQ(convert.m_out, note + "\r\n");
  EXPECT_EQ(ReadAll(image), ImageOf(ReadAll(flac)).m_bytes);
  const ToolRun again = RunTool({"convert", flac, "-o", image});
  EXPECT_EQ(again.m_status, cli::kExitUsage);  // not replaced without --overwrite

  const ToolRun info = RunTool({"info", flac});
  EXPECT_EQ(info.m_status, cli::kExitOk);
  EXPECT_NE(info.m_out.find("format:      FLAC, 16-bit PCM, 48000 Hz, 2 channels"),
            std::string::npos)
      << info.m_out;
}

// What cannot be used is refused, with what was wrong, before any work.
TEST_F(CliRecordingTest, RecordingsThatCannotBeUsedAreRefused) {
  const Bytes whole = ToneFile(kFlac16, 44100, 2.0);
  struct Case {
    const char* m_name;
    Bytes m_bytes;
    std::string m_reason;  // after "'PATH' "
  };
  const Case cases[] = {
      {"cut.flac", Bytes(whole.begin(), whole.begin() + whole.size() / 2),
       "cannot be converted: The recording breaks off at 0.93 s of 2.00 s (flac decoder lost "
       "sync)."},
      {"empty.wav", Encode(kWav16, 44100, 1, std::vector<float>{}),
       "cannot be converted: The recording holds no samples."},
      {"many.wav", Encode(kWav16, 44100, 32, std::vector<float>(32 * 100)),
       "cannot be converted: The recording has 32 channels; Tavlin reads at most 8."},
      {"text.flac", Bytes{'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o'},
       "is not a recording Tavlin reads: Format not recognised"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_name);
    const std::string path = m_dir.Write(c.m_name, c.m_bytes);
    for (const char* command : {"decode", "convert"}) {
      const ToolRun run = RunTool({command, path, "-o", m_dir.File("out.wav")});
      EXPECT_EQ(run.m_status, cli::kExitUsage);
      EXPECT_EQ(run.m_err, "tavlin-cli " + std::string(command) + ": '" + path + "' " +
                               c.m_reason + "\n");
      EXPECT_FALSE(fs::exists(m_dir.File("out.wav")));
    }
  }
  // A header that claims 4 GB: the second that is there is converted.
  Bytes claims = ToneFile(kWav16, 44100, 1.0);
  for (int offset : {4, 40}) std::fill_n(claims.begin() + offset, 4, 0xFF);
  const ToolRun run =
      RunTool({"convert", m_dir.Write("claims.wav", claims), "-o", m_dir.File("claims8.wav")});
  EXPECT_EQ(run.m_status, cli::kExitOk) << run.m_err;
  EXPECT_EQ(ReadAll(m_dir.File("claims8.wav")).size(), size_t{kWavHeaderBytes + 44100});
}

// The 16-bit recordings of the corpus are converted and run to their end.
TEST_F(CliRecordingTest, TheCorpusCapturesRunToTheEnd) {
  const fs::path corpus = fs::path(TAVLIN_CORPUS_DIR) / "wav";
  if (!fs::exists(corpus)) GTEST_SKIP() << "no corpus";
  for (const fs::path& wav : {corpus / "real" / "dimhoff_ti99_4a_print.wav",
                              corpus / "synth" / "seanwo_monster.wav"}) {
    SCOPED_TRACE(wav);
    const ToolRun run = RunTool({"decode", wav.string(), "-o", m_dir.File("corpus"),
                                 "--skip-time", "0", "--overwrite"});
    EXPECT_NE(run.m_status, cli::kExitUsage) << run.m_err;
    EXPECT_TRUE(run.m_out.starts_with("Converted from 16-bit")) << run.m_out.substr(0, 200);
    EXPECT_TRUE(run.m_out.ends_with("End of Wav File\n\n")) << run.m_out;
  }
}

}  // namespace
}  // namespace tavlin::test
