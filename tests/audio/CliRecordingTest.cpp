// tavlin-cli with recordings of other formats: decode converts and decodes
// them (the log starts with what it was converted from), convert writes the
// image, info describes it, --channel picks the channel, a recording that
// breaks off is read up to the break, and a recording that cannot be used is
// refused with its reason and exit status 2.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "AudioFixtures.h"
#include "Cli.h"
#include "core/CliRun.h"
#include "core/FiadTestFiles.h"
#include "support/ChildProcess.h"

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
  EXPECT_TRUE(
      left.m_out.starts_with("Converted from 16-bit 48000 Hz 2 channel(s), FLAC: left channel\n"));

  // convert writes the very image the run walked.
  const std::string image = m_dir.File("image.wav");
  const ToolRun convert = RunTool({"convert", flac, "-o", image});
  EXPECT_EQ(convert.m_status, cli::kExitOk) << convert.m_err;
  EXPECT_EQ(convert.m_out, note + "\r\n");
  EXPECT_EQ(ReadAll(image), ImageBytes(ImageOf(ReadAll(flac))));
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
  struct Case {
    const char* m_name;
    Bytes m_bytes;
    std::string m_reason;  // after "'PATH' "
  };
  const Case cases[] = {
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
      EXPECT_EQ(run.m_err,
                "tavlin-cli " + std::string(command) + ": '" + path + "' " + c.m_reason + "\n");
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

// A FLAC cut after its tape file: decode, recover and convert read it up to
// the cut, write what they found and say where it breaks off, in the same
// words (exit 1).
TEST_F(CliRecordingTest, ACutRecordingIsReadUpToTheCut) {
  std::vector<float> samples = TapeSamples();
  const std::vector<float> tone = Tone(kSampleRate, 3.0);
  samples.insert(samples.end(), tone.begin(), tone.end());
  const Bytes whole = Encode(kFlac16, kSampleRate, 1, samples);
  const std::string path =
      m_dir.Write("cut.flac", Bytes(whole.begin(), whole.begin() + whole.size() * 9 / 10));
  const std::string breaks = "The recording breaks off at ";

  const ToolRun decode = RunTool({"decode", path, "-o", m_dir.File("fiads")});
  EXPECT_EQ(decode.m_status, cli::kExitFailed) << decode.m_err;
  EXPECT_TRUE(decode.m_out.starts_with(
      "Converted from 16-bit 44100 Hz 1 channel(s), FLAC: mono channel\n" + breaks))
      << decode.m_out.substr(0, 200);
  EXPECT_NE(decode.m_err.find("tavlin-cli decode: '" + path + "': " + breaks), std::string::npos)
      << decode.m_err;
  const Bytes fiad = ReadAll(m_dir.File("fiads/TAPE1.FIAD"));
  ASSERT_EQ(fiad.size(), 128u + 256u);
  EXPECT_EQ(Bytes(fiad.begin() + kHeaderBytes, fiad.begin() + kHeaderBytes + 64 * kTapeRecords),
            Flatten(Tape().m_records));

  // recover says the same, in its report and its JSON, and keeps the file.
  const std::string json = m_dir.File("report.json");
  const ToolRun recover =
      RunTool({"recover", path, "-o", m_dir.File("recovered"), "--report", json});
  EXPECT_EQ(recover.m_status, cli::kExitFailed) << recover.m_err;
  const size_t at = decode.m_err.find(breaks);
  ASSERT_NE(at, std::string::npos);
  const std::string damage = decode.m_err.substr(at, decode.m_err.find('\n', at) - at);
  EXPECT_NE(recover.m_out.find("\n" + damage + "\n"), std::string::npos) << recover.m_out;
  const Bytes report = ReadAll(json);
  EXPECT_NE(std::string(report.begin(), report.end()).find(",\"damage\":\"" + damage + "\"}"),
            std::string::npos);
  const Bytes recovered = ReadAll(m_dir.File("recovered/TAPE1.FIAD"));
  ASSERT_EQ(recovered.size(), 128u + 256u);
  EXPECT_EQ(
      Bytes(recovered.begin() + kHeaderBytes, recovered.begin() + kHeaderBytes + 64 * kTapeRecords),
      Flatten(Tape().m_records));

  const ToolRun convert = RunTool({"convert", path, "-o", m_dir.File("cut8.wav")});
  EXPECT_EQ(convert.m_status, cli::kExitFailed);
  EXPECT_NE(convert.m_err.find("tavlin-cli convert: '" + path + "': " + breaks), std::string::npos)
      << convert.m_err;
  // Up to the cut, the image is the whole recording's.
  const Bytes cut = ReadAll(m_dir.File("cut8.wav"));
  const Bytes full = ImageBytes(ImageOf(whole));
  ASSERT_GT(cut.size(), kWavHeaderBytes + Tape().m_bytes.size());
  ASSERT_LT(cut.size(), full.size());
  EXPECT_TRUE(std::equal(cut.begin() + kWavHeaderBytes, cut.end(), full.begin() + kWavHeaderBytes));
}

// An MP3 with bytes in it that are no MPEG audio: a few, which the decoder
// skips, or many, after which it gives up. Either way the damage is said in
// Tavlin's words, as a FLAC's is, the tape before it is read, exit 1, and the
// MPEG library prints nothing of its own.
TEST_F(CliRecordingTest, AnMp3WithGarbageSaysSoInItsOwnWords) {
  std::vector<float> samples = TapeSamples();
  const std::vector<float> tone = Tone(kSampleRate, 4.0);
  samples.insert(samples.end(), tone.begin(), tone.end());
  const Bytes mp3 = Encode(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, kSampleRate, 1, samples);
  ASSERT_GT(mp3.size(), 10000u);
  struct Row {
    const char* m_name;
    size_t m_garbage;
    const char* m_damage;
  };
  const Row rows[] = {
      {"a few bytes, skipped", 400,
       "The recording is damaged: 400 bytes that are no MPEG audio were skipped at "},
      {"too many to skip", 5000, "The recording breaks off at "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.m_name);
    // In the tone after the tape, nine tenths into the file.
    const size_t at = mp3.size() * 9 / 10;
    Bytes damaged(mp3.begin(), mp3.begin() + static_cast<std::ptrdiff_t>(at));
    for (size_t i = 0; i < row.m_garbage; ++i) damaged.push_back(static_cast<uint8_t>(i * 37 + 11));
    damaged.insert(damaged.end(), mp3.begin() + static_cast<std::ptrdiff_t>(at), mp3.end());
    const std::string path = m_dir.Write("damaged.mp3", damaged);
    for (const char* command : {"decode", "convert"}) {
      SCOPED_TRACE(command);
      const std::string out = m_dir.File(std::string(command) + "-out");
      // In a process of its own: what the libraries might print is seen too.
      const ChildRun run =
          RunChild({TAVLIN_CLI_PATH, command, path, "-o",
                    command == std::string("decode") ? out : out + ".wav", "--overwrite"},
                   m_dir.File("err.txt"));
      EXPECT_EQ(run.m_status, cli::kExitFailed) << run.m_err;
      // Every line is Tavlin's own.
      std::istringstream lines(run.m_err);
      for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(line.starts_with("tavlin-cli ")) << line;
      }
      EXPECT_NE(run.m_err.find("tavlin-cli " + std::string(command) + ": '" + path +
                               "': " + row.m_damage),
                std::string::npos)
          << run.m_err;
    }
    EXPECT_EQ(ReadAll(m_dir.File("decode-out/TAPE1.FIAD")).size(), 128u + 256u);
  }
}

// The 16-bit recordings of the corpus are converted and run to their end.
TEST_F(CliRecordingTest, TheCorpusCapturesRunToTheEnd) {
  const fs::path corpus = fs::path(TAVLIN_CORPUS_DIR) / "wav";
  if (!fs::exists(corpus)) GTEST_SKIP() << "no corpus";
  for (const fs::path& wav :
       {corpus / "real" / "dimhoff_ti99_4a_print.wav", corpus / "synth" / "seanwo_monster.wav"}) {
    SCOPED_TRACE(wav);
    const ToolRun run = RunTool(
        {"decode", wav.string(), "-o", m_dir.File("corpus"), "--skip-time", "0", "--overwrite"});
    EXPECT_NE(run.m_status, cli::kExitUsage) << run.m_err;
    EXPECT_TRUE(run.m_out.starts_with("Converted from 16-bit")) << run.m_out.substr(0, 200);
    EXPECT_TRUE(run.m_out.ends_with("End of Wav File\n\n")) << run.m_out;
  }
}

}  // namespace
}  // namespace tavlin::test
