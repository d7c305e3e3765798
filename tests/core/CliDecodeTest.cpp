// tavlin-cli decode: the FIAD files and the log it writes, what it prints, its
// checks of the arguments and its exit status.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "Cli.h"
#include "CliRun.h"
#include "FiadTestFiles.h"
#include "TapeRecording.h"

namespace tavlin::test {
namespace {

std::string WithoutCarriageReturns(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != '\r') out.push_back(c);
  }
  return out;
}

class CliDecodeTest : public ::testing::Test {
 protected:
  ToolRun Decode(std::vector<std::string> args) {
    args.insert(args.begin(), "decode");
    return RunTool(args);
  }
  // A Square recording of `records` pattern records (decoded with
  // --recognition-method 3), damaged by `damage` before it is rendered.
  std::string Recording(int records, Damage damage = nullptr) {
    m_records.clear();
    for (int r = 1; r <= records; ++r) m_records.push_back(PatternRecord(r));
    return m_dir.Write("tape.wav", PatternTapeWav(records, WaveTableId::Square, damage));
  }

  TempDir m_dir;
  std::vector<Record> m_records;
};

TEST_F(CliDecodeTest, WritesTheFiadsAndTheLogAndPrintsTheLog) {
  const std::string wav = Recording(3);
  const std::string out = m_dir.File("out");
  const std::string log = m_dir.File("run.log");
  const ToolRun run = Decode({wav, "-o", out, "--log", log, "--recognition-method", "3"});
  EXPECT_EQ(run.m_status, cli::kExitOk) << run.m_err;

  // The same conversion in the core, from a session as the tool starts it.
  auto session = CreateSession();
  session->m_settings.m_recognitionMethod = RecognitionMethod::Square;
  session->m_run.m_wavPath = wav;
  RunHost host;
  RunConversion(*session, host);

  const Bytes logBytes = ReadAll(log);
  EXPECT_EQ(std::string(logBytes.begin(), logBytes.end()), session->m_log.Text());
  EXPECT_EQ(run.m_out, WithoutCarriageReturns(session->m_log.Text()));
  const Bytes fiad = ReadAll(out + "/TAPE1.FIAD");
  ASSERT_EQ(fiad.size(), 128u + 256u);  // 3 records fill one sector
  EXPECT_EQ(Bytes(fiad.begin() + 128, fiad.begin() + 128 + 3 * 64), Flatten(m_records));
  EXPECT_EQ(std::string(fiad.begin(), fiad.begin() + 10), "TAPE1     ");
  EXPECT_EQ(run.m_err, "tavlin-cli decode: 1 FIAD file written to '" + out + "'\n");
}

TEST_F(CliDecodeTest, ExitStatusSaysWhetherEveryRecordCameThrough) {
  struct Case {
    const char* m_name;
    void (*m_damage)(TapeBits&, const TapeBits::FileLayout&);
    int m_status;
    bool m_fiad;
  };
  const Case cases[] = {
      {"clean", nullptr, cli::kExitOk, true},
      {"copy A of record 2 bad",
       [](TapeBits& t, const TapeBits::FileLayout& f) { t.Flip(f.DataBit(2, 0, 5, 1)); },
       cli::kExitOk, true},
      {"both copies of record 2 bad",
       [](TapeBits& t, const TapeBits::FileLayout& f) {
         t.Flip(f.DataBit(2, 0, 5, 1));
         t.Flip(f.DataBit(2, 1, 5, 1));
       },
       cli::kExitFailed, true},
      {"the recording ends inside record 3",
       [](TapeBits& t, const TapeBits::FileLayout& f) { t.m_bits.resize(f.Mark(3, 0) + 100); },
       cli::kExitFailed, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_name);
    const std::string out = m_dir.File(std::string("out-") + std::to_string(&c - cases));
    const ToolRun run = Decode({Recording(3, c.m_damage), "-o", out, "--recognition-method=3"});
    EXPECT_EQ(run.m_status, c.m_status) << run.m_err;
    EXPECT_EQ(std::filesystem::exists(out + "/TAPE1.FIAD"), c.m_fiad);
  }
}

TEST_F(CliDecodeTest, RefusesWhatIsNotARecording) {
  const std::string fiad = m_dir.File("GAME");
  WriteAll(fiad, MakePlainFiad("GAME", 128 + 256, 1, 64));
  const std::string junk = m_dir.File("junk.wav");
  WriteAll(junk, Bytes(50, 'x'));
  const std::string missing = m_dir.File("missing.wav");
  const std::pair<std::string, std::string> cases[] = {
      {fiad, "tavlin-cli decode: '" + fiad + "' is a FIAD file, not a recording\n"},
      {junk, "tavlin-cli decode: '" + junk +
                 "' is not a recording Tavlin reads: Format not recognised\n"},
      {missing, "tavlin-cli decode: cannot read '" + missing + "': No such file or directory\n"},
  };
  for (const auto& [path, message] : cases) {
    SCOPED_TRACE(path);
    const ToolRun run = Decode({path, "-o", m_dir.File("out")});
    EXPECT_EQ(run.m_status, cli::kExitUsage);
    EXPECT_EQ(run.m_err, message);
    EXPECT_EQ(run.m_out, "");
  }
}

TEST_F(CliDecodeTest, TuningValuesOutsideTheDialogsRangesAreRefused) {
  const std::string wav = Recording(1);
  const std::vector<std::vector<std::string>> bad = {
      {"--skip-time", "21"},
      {"--skip-time", "-1"},
      {"--time-threshold", "13"},
      {"--forward-detection-start", "1"},
      {"--forward-detection-start", "15"},
      {"--tolerance", "39"},
      {"--tolerance", "601"},
      {"--detection-method", "0"},
      {"--detection-method", "6"},
      {"--recognition-method", "7"},
      {"--dc-offset", "19"},
      {"--dc-offset", "231"},
      {"--dc-offset", "12x"},
      {"--volume-upper", "0.9"},  // without --volume-lower
      {"--volume-upper", "3.01", "--volume-lower", "-0.9"},
      {"--volume-upper", "0.905", "--volume-lower", "-0.9"},  // the spin box counts hundredths
      {"--volume-upper", "0.9", "--volume-lower", "0.9"},     // the lower level is not above 0
      {"--tolerance"},
      {"--bogus"},
      {wav},  // two recordings
  };
  for (std::vector<std::string> args : bad) {
    SCOPED_TRACE(::testing::PrintToString(args));
    args.insert(args.begin(), wav);
    args.insert(args.end(), {"-o", m_dir.File("out")});
    const ToolRun run = Decode(args);
    EXPECT_EQ(run.m_status, cli::kExitUsage);
    EXPECT_NE(run.m_err.find("usage: tavlin-cli decode"), std::string::npos) << run.m_err;
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("out") + "/TAPE1.FIAD"));
  }
  EXPECT_EQ(Decode({"-o", m_dir.File("out")}).m_status, cli::kExitUsage);  // no recording
}

// Fixed volume levels turn the measurement off: the Square recording's own
// levels (90 of 96) would measure 0.9375; given as 0.9 and -0.9 the run uses
// those, and the same recording still converts.
TEST_F(CliDecodeTest, FixedVolumeLevelsAreUsedAsGiven) {
  const std::string wav = Recording(2);
  const ToolRun run =
      Decode({wav, "-o", m_dir.File("out"), "--recognition-method", "3", "--volume-upper", "0.9",
              "--volume-lower", "-0.9", "--skip-time", "0"});
  EXPECT_EQ(run.m_status, cli::kExitOk) << run.m_err;
  EXPECT_EQ(ReadAll(m_dir.File("out") + "/TAPE1.FIAD").size(), 128u + 256u);
}

// The command line is not held to the window's 32 FIADs: every file of the
// recording is written, TAPE1 to TAPE33, and the log names each as stored.
TEST_F(CliDecodeTest, WritesEveryFileTheRecordingHolds) {
  constexpr int kFiles = kFiadCapacity + 1;
  TapeBits tape;
  for (int f = 0; f < kFiles; ++f) tape.File({PatternRecord(f + 1)}, -1, -1, 200);
  Rendered rendered = Render(tape, WaveTableId::Square);
  AddSilence(rendered.m_samples, 4410);
  const std::string wav = m_dir.Write("many.wav", WavFile(rendered.m_samples));
  const std::string out = m_dir.File("out");
  const ToolRun run = Decode({wav, "-o", out, "--recognition-method", "3", "--skip-time", "0"});
  EXPECT_EQ(run.m_status, cli::kExitOk) << run.m_err;
  EXPECT_EQ(run.m_err, "tavlin-cli decode: 33 FIAD files written to '" + out + "'\n");
  for (int f = 1; f <= kFiles; ++f) {
    SCOPED_TRACE(f);
    const std::string name = "TAPE" + std::to_string(f);
    const Bytes fiad = ReadAll(out + "/" + name + ".FIAD");
    ASSERT_EQ(fiad.size(), 128u + 256u);
    EXPECT_EQ(std::string(fiad.begin(), fiad.begin() + 10), (name + "          ").substr(0, 10));
    EXPECT_EQ(Bytes(fiad.begin() + 128, fiad.begin() + 128 + 64), Flatten({PatternRecord(f)}));
    EXPECT_NE(run.m_out.find("FIAD stored as: " + name + "\n"), std::string::npos);
  }
  EXPECT_EQ(run.m_out.find("FIAD list"), std::string::npos);
}

// What the window says under its converter after such a run, the command line
// says on standard error, in its own words.
TEST_F(CliDecodeTest, HintsSayWhatToTry) {
  const auto bothCopiesOfTwo = [](TapeBits& t, const TapeBits::FileLayout& f) {
    t.Flip(f.DataBit(2, 0, 5, 1));
    t.Flip(f.DataBit(2, 1, 5, 1));
  };
  const auto cutInThree = [](TapeBits& t, const TapeBits::FileLayout& f) {
    t.m_bits.resize(f.Mark(3, 0) + 100);
  };
  // Two files, the recording cut short in the second's record 2.
  std::vector<uint8_t> cutInSecond;
  {
    TapeBits tape;
    tape.File({PatternRecord(1)});
    const TapeBits::FileLayout second = tape.File({PatternRecord(1), PatternRecord(2)});
    tape.m_bits.resize(second.Mark(2, 0) + 100);
    Rendered rendered = Render(tape, WaveTableId::Square);
    AddSilence(rendered.m_samples, 4410);
    cutInSecond = WavFile(rendered.m_samples);
  }
  struct Case {
    const char* m_what;
    std::vector<uint8_t> m_wav;
    int m_status;
    std::string m_err;  // OUT stands for the folder, WAV for the recording
  };
  const Case cases[] = {
      {"cut short in its second file", cutInSecond, cli::kExitFailed,
       "tavlin-cli decode: 'WAV' ends inside its file 2, which was not written: the recording "
       "ends in record 2 of 2; 1 record was read; tavlin-cli recover keeps them\n"
       "tavlin-cli decode: 1 FIAD file written to 'OUT'\n"},
      {"nothing on it", WavFile(std::vector<uint8_t>(2 * kSampleRate, 128)), cli::kExitFailed,
       "tavlin-cli decode: no file was found on 'WAV'\n"
       "tavlin-cli decode: No file was completed. If the recording starts right at the tape's "
       "leader, give --skip-time 0, or try tavlin-cli recover.\n"},
      {"a record in neither copy", PatternTapeWav(3, WaveTableId::Square, bothCopiesOfTwo),
       cli::kExitFailed,
       "tavlin-cli decode: 1 FIAD file written to 'OUT', with bad records\n"
       "tavlin-cli decode: Some records were read in neither copy. Try tavlin-cli recover, or "
       "record the tape again.\n"},
      {"cut short in its last record", PatternTapeWav(3, WaveTableId::Square, cutInThree),
       cli::kExitFailed,
       "tavlin-cli decode: 'WAV' ends inside its file 1, which was not written: the recording "
       "ends in record 3 of 3; 2 records were read; tavlin-cli recover keeps them\n"},
      {"clean", PatternTapeWav(3), cli::kExitOk,
       "tavlin-cli decode: 1 FIAD file written to 'OUT'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.m_what);
    const std::string wav = m_dir.Write("hint.wav", c.m_wav);
    const std::string out = m_dir.File(std::string("out-") + std::to_string(&c - cases));
    const ToolRun run = Decode({wav, "-o", out, "--recognition-method", "3"});
    EXPECT_EQ(run.m_status, c.m_status);
    std::string err = c.m_err;
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"OUT", out}, {"WAV", wav}}) {
      if (const size_t at = err.find("'" + from + "'"); at != std::string::npos) {
        err.replace(at + 1, from.size(), to);
      }
    }
    EXPECT_EQ(run.m_err, err);
  }
}

// A file name with a line feed (or an ESC) in it stays on its log line.
TEST_F(CliDecodeTest, ANameWithALineFeedStaysOnItsLogLine) {
  const std::string wav = m_dir.Write("side\nb\x1b.wav", PatternTapeWav(1));
  const ToolRun run = Decode({wav, "-o", m_dir.File("out"), "--recognition-method", "3"});
  EXPECT_EQ(run.m_status, cli::kExitOk) << run.m_err;
  EXPECT_NE(run.m_out.find("\nWav File:side?b?.wav\nPosition:"), std::string::npos) << run.m_out;
  const ToolRun recovered = RunTool({"recover", wav, "-o", m_dir.File("recovered")});
  EXPECT_EQ(recovered.m_status, cli::kExitOk) << recovered.m_err;
  EXPECT_NE(recovered.m_out.find("\nRecover: side?b?.wav\n"), std::string::npos) << recovered.m_out;
  for (const std::string& log : {run.m_out, recovered.m_out}) {
    EXPECT_EQ(log.find("\nb"), std::string::npos);
    EXPECT_EQ(log.find('\x1b'), std::string::npos);
  }
}

// "--" ends the options: what follows is a file, whatever it looks like.
TEST(CliCommandLine, DoubleDashEndsTheOptions) {
  const cli::CommandLine one = cli::ParseCommandLine({"decode", "--", "-x.wav"});
  EXPECT_EQ(one.m_error, "");
  EXPECT_EQ(one.m_options.m_inputs, std::vector<std::string>{"-x.wav"});
  const cli::CommandLine many =
      cli::ParseCommandLine({"recover", "-o", "d", "--", "--help", "-o", "--"});
  EXPECT_EQ(many.m_error, "");
  EXPECT_FALSE(many.m_help);
  EXPECT_EQ(many.m_options.m_output, "d");
  EXPECT_EQ(many.m_options.m_inputs, (std::vector<std::string>{"--help", "-o", "--"}));
  EXPECT_EQ(cli::ParseCommandLine({"list", "--", "a", "b"}).m_error, "only one FIAD file, please");
  EXPECT_TRUE(cli::ParseCommandLine({"list", "--help", "--", "a"}).m_help);
}

}  // namespace
}  // namespace tavlin::test
