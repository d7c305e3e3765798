// Real TI files through the whole road: every FIAD of the sonic2000gr tape is
// written as a recording by the WAV writer and converted back, the recordings
// of that tape in the corpus are converted, and a real 16-bit recording that
// the decoder is not built for must still end its run cleanly.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "TapeRecording.h"
#include "fiad/FiadFile.h"
#include "synth/SaveWav.h"

namespace tavlin::test {
namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = TAVLIN_CORPUS_DIR;
const fs::path kFiads = kCorpus / "fiad" / "sonic2000gr";

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A corpus FIAD, held in the work slot of a list of its own.
struct CorpusFiad {
  std::string m_name;
  Fiad m_fiad;
  int m_records = 0;

  const Fiad& Slot() const { return m_fiad; }
  // The data the tape carries: `m_records` records of 64 bytes.
  std::vector<uint8_t> Data() const {
    std::vector<uint8_t> data;
    for (size_t i = 0; i < static_cast<size_t>(m_records) * kRecordSize; ++i) {
      data.push_back(DataByte(m_fiad, i));
    }
    return data;
  }
};

CorpusFiad LoadFiad(const std::string& name) {
  CorpusFiad fiad;
  fiad.m_name = name;
  const std::vector<uint8_t> bytes = ReadFile(kFiads / name);
  FiadRead read = ReadFiad(bytes, name);
  EXPECT_TRUE(read.m_fiad) << name;
  if (read.m_fiad) fiad.m_fiad = std::move(*read.m_fiad);
  fiad.m_records = TapeRecords(fiad.m_fiad);
  return fiad;
}

std::vector<std::string> CorpusFiadNames() {
  std::vector<std::string> names;
  if (!fs::is_directory(kFiads)) return names;
  for (const auto& entry : fs::directory_iterator(kFiads)) {
    if (entry.path().extension().empty()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The recording of a FIAD, without (with `header` false) its WAV header.
std::vector<uint8_t> Recording(const Fiad& slot, RecognitionMethod recognitionMethod,
                               bool header = true) {
  TuningSettings settings;
  settings.m_recognitionMethod = recognitionMethod;
  std::vector<uint8_t> out;
  const Outcome done = StreamWav(settings, slot, [&out](std::span<const uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
  });
  EXPECT_TRUE(done) << done.Message();
  if (!header) out.erase(out.begin(), out.begin() + kWavHeaderBytes);
  return out;
}

struct Tuning {
  const char* m_name;
  RecognitionMethod m_recognitionMethod;
  int m_skipTime;
};

class RoundTripTest : public ::testing::TestWithParam<Tuning> {};

// Every record of every file comes back "OK" and the stored FIAD carries the
// data the recording was made from.
TEST_P(RoundTripTest, EveryCorpusFiadComesBack) {
  const std::vector<std::string> names = CorpusFiadNames();
  if (names.empty()) GTEST_SKIP() << "no corpus at " << kFiads;
  const Tuning& tuning = GetParam();
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const CorpusFiad fiad = LoadFiad(name);
    auto session = CreateSession();
    session->m_settings.m_recognitionMethod = tuning.m_recognitionMethod;
    session->m_settings.m_skipTime = static_cast<int8_t>(tuning.m_skipTime);
    RunHost host;
    const Conversion run =
        Convert(*session, host, Recording(fiad.Slot(), tuning.m_recognitionMethod));

    // After the file the run searches on through the last record's unread
    // copy B; with the Square table it finds a signal there and logs what it
    // makes of the bytes, which ends with the recording. The file itself must
    // read as clean.
    const std::string file = SearchLines(1) + CleanFileLog(fiad.m_records, "TAPE1");
    EXPECT_EQ(run.m_log.substr(0, file.size()), file);
    EXPECT_EQ(run.m_log.substr(run.m_log.size() - kEndOfWav.size()), kEndOfWav);
    EXPECT_EQ(run.m_result.m_filesFinished, 1);
    EXPECT_EQ(run.m_result.m_failedRecords, 0);
    EXPECT_EQ(FiadData(*session, "TAPE1", fiad.m_records), fiad.Data());
  }
}

INSTANTIATE_TEST_SUITE_P(Tables, RoundTripTest,
                         ::testing::Values(Tuning{"SineDefaultTuning", RecognitionMethod::Sine, 4},
                                           Tuning{"Natural", RecognitionMethod::Natural, 0},
                                           Tuning{"Sine", RecognitionMethod::Sine, 0},
                                           Tuning{"Square", RecognitionMethod::Square, 0},
                                           Tuning{"Triangle1", RecognitionMethod::Triangle1, 0},
                                           Tuning{"Triangle2", RecognitionMethod::Triangle2, 0},
                                           Tuning{"DcOffset", RecognitionMethod::DcOffset, 0}),
                         [](const auto& info) { return std::string(info.param.m_name); });

// Two files recorded one after the other are converted in one run.
TEST(ConversionCorpus, TwoFilesInOneRecording) {
  if (!fs::is_directory(kFiads)) GTEST_SKIP() << "no corpus at " << kFiads;
  const CorpusFiad first = LoadFiad("A03");
  const CorpusFiad second = LoadFiad("A13");
  std::vector<uint8_t> samples = Recording(first.Slot(), RecognitionMethod::Sine, false);
  const std::vector<uint8_t> more = Recording(second.Slot(), RecognitionMethod::Sine, false);
  samples.insert(samples.end(), more.begin(), more.end());

  auto session = CreateSession();
  RunHost host;
  const Conversion run = Convert(*session, host, WavFile(samples));
  EXPECT_EQ(run.m_result.m_filesFinished, 2);
  EXPECT_EQ(run.m_log.find("BAD"), std::string::npos) << run.m_log;
  EXPECT_EQ(run.m_log.find("Errors"), std::string::npos) << run.m_log;
  EXPECT_EQ(FiadData(*session, "TAPE1", first.m_records), first.Data());
  EXPECT_EQ(FiadData(*session, "TAPE2", second.m_records), second.Data());
}

// The sonic2000gr recordings in the corpus (regular cells, shaped pulses).
struct CorpusWav {
  const char* m_wav;
  const char* m_fiad;  // what MANIFEST.txt says they match
};

class CorpusRecordingTest : public ::testing::TestWithParam<CorpusWav> {};

TEST_P(CorpusRecordingTest, DecodesToItsFiad) {
  const fs::path wav = kCorpus / "wav" / "synth" / "sonic2000gr" / GetParam().m_wav;
  if (!fs::exists(wav)) GTEST_SKIP() << "no corpus file " << wav;
  const CorpusFiad fiad = LoadFiad(GetParam().m_fiad);
  auto session = CreateSession();
  session->m_settings.m_skipTime = 0;
  session->m_run.m_wavPath = wav.string();
  RunHost host;
  const RunResult result = RunConversion(*session, host);

  EXPECT_EQ(result.m_end, RunEnd::EndOfFile);
  EXPECT_EQ(result.m_filesFinished, 1);
  EXPECT_EQ(result.m_failedRecords, 0);
  EXPECT_EQ(FiadData(*session, "TAPE1", fiad.m_records), fiad.Data());
}

INSTANTIATE_TEST_SUITE_P(Sonic2000gr, CorpusRecordingTest,
                         ::testing::Values(CorpusWav{"s02_A02_Graphics_Match.wav", "A02"},
                                           CorpusWav{"s02_A03_Marquee.wav", "A03"},
                                           CorpusWav{"s12_A12_Capacitors_I.wav", "A12"},
                                           CorpusWav{"s13_A13_Bouncing_Ball_1.wav", "A13"},
                                           CorpusWav{"s16_A16_Decimal_to_Binary.wav", "A16"}),
                         [](const auto& info) { return std::string(info.param.m_fiad); });

// A cable recording whose pulses decay back to the centre after every edge:
// not what this decoder reads, but the run must end cleanly. The file is
// 16-bit; its samples are turned into 8-bit unsigned ones first.
TEST(ConversionCorpus, RealSixteenBitRecordingEndsCleanly) {
  const fs::path wav = kCorpus / "wav" / "real" / "dimhoff_ti99_4a_print.wav";
  if (!fs::exists(wav)) GTEST_SKIP() << "no corpus file " << wav;
  const std::vector<uint8_t> file = ReadFile(wav);
  ASSERT_GT(file.size(), 44u);
  ASSERT_EQ(file[34], 16);  // bits per sample
  std::vector<uint8_t> samples;
  for (size_t i = 44; i + 1 < file.size(); i += 2) {
    const int16_t sample = static_cast<int16_t>(file[i] | (file[i + 1] << 8));
    samples.push_back(static_cast<uint8_t>((sample >> 8) + 128));
  }
  auto session = CreateSession();
  session->m_settings.m_skipTime = 0;
  RunHost host;
  const Conversion run = Convert(*session, host, WavFile(samples), "print.wav");
  EXPECT_EQ(run.m_result.m_end, RunEnd::EndOfFile);
  ASSERT_GE(run.m_log.size(), kEndOfWav.size());
  EXPECT_EQ(run.m_log.substr(run.m_log.size() - kEndOfWav.size()), kEndOfWav);
  EXPECT_EQ(run.m_log.substr(0, SearchLines(1, "print.wav").size()), SearchLines(1, "print.wav"));
}

}  // namespace
}  // namespace tavlin::test
