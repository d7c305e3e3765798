// Tapes as files: TZX and CSW written and read back, recordings for other
// players, tapes of several programs, a TZX from another TI tool, and damaged
// tape files refused with a message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CliRun.h"
#include "TempDir.h"
#include "audio/AudioFile.h"
#include "fiad/FiadFile.h"
#include "tapefile/Csw.h"
#include "tapefile/PulseSignal.h"
#include "tapefile/TapeContainer.h"
#include "tapefile/TapeWriter.h"
#include "tapefile/Tzx.h"

namespace tavlin {
namespace {

namespace fs = std::filesystem;
using test::RunTool;
using test::ToolRun;

const fs::path kCorpus = TAVLIN_CORPUS_DIR;

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A one-file tape of records whose bytes count up from `first`.
TapeModel OneFileTape(int records, uint8_t first = 0) {
  TapeModel tape;
  TapeFile file;
  for (int i = 0; i < records * kRecordBytes; ++i) file.m_data.push_back(uint8_t(first + i));
  tape.m_files.push_back(file);
  return tape;
}

std::vector<uint8_t> TzxOf(const TapeModel& tape, const TzxInfo& info = {}) {
  std::vector<uint8_t> bytes;
  WriteTzx(tape, info, [&](std::span<const uint8_t> piece) {
    bytes.insert(bytes.end(), piece.begin(), piece.end());
  });
  return bytes;
}

// The TZX of a file of one record, byte for byte: the header, the archive
// info, the leader's tone and the first pulse sequence (the data mark's eight
// ones as sixteen half cells, then the count 1 twice: seven zeros and a one).
TEST(TapeFiles, TzxOfOneRecordFileIsTheseBytes) {
  const std::vector<uint8_t> tzx = TzxOf(OneFileTape(1), {"ONE", "T"});
  struct Case {
    size_t m_offset;
    std::vector<uint8_t> m_bytes;
    const char* m_what;
  };
  const Case cases[] = {
      {0, {'Z', 'X', 'T', 'a', 'p', 'e', '!', 0x1A, 1, 20}, "signature, version 1.20"},
      {10, {0x32, 9, 0, 2, 0x00, 3, 'O', 'N', 'E', 0xFF, 1, 'T'}, "archive info: title, comment"},
      // 6144 pulses of 2540 T-states: a cell of 32 samples at 44100 Hz, rounded.
      {22, {0x12, 0xEC, 0x09, 0x00, 0x18}, "the leader's pure tone"},
      {27, {0x13, 0xFF}, "a pulse sequence of 255 pulses"},
      // Half cells of 1269.8 T-states, each edge on the nearest T-state.
      {29,
       {0xF5, 0x04, 0xF6, 0x04, 0xF6, 0x04, 0xF6, 0x04, 0xF6, 0x04, 0xF6, 0x04, 0xF5, 0x04},
       "the data mark's first half cells: 1269, 1270 x5, 1269"},
      // After the mark: the count, 0x01: seven zeros of a cell each, then a one.
      {61,
       {0xEC, 0x09, 0xEB, 0x09, 0xEC, 0x09, 0xEC, 0x09, 0xEB, 0x09, 0xEC, 0x09, 0xEC, 0x09, 0xF6,
        0x04, 0xF5, 0x04},
       "the count 1: 2540 2539 2540 2540 2539 2540 2540, then 1270 1269"},
  };
  for (const Case& c : cases) {
    ASSERT_GE(tzx.size(), c.m_offset + c.m_bytes.size()) << c.m_what;
    EXPECT_EQ(
        std::vector<uint8_t>(tzx.begin() + c.m_offset, tzx.begin() + c.m_offset + c.m_bytes.size()),
        c.m_bytes)
        << c.m_what;
  }
  // As encode writes it, the tone follows 4 s of blank tape, a pause block.
  const Fiad one = ProgramFiad("ONE", std::vector<uint8_t>(kRecordBytes, 0));
  TapeModel model;
  ASSERT_TRUE(TapeOfFiads(std::span<const Fiad>(&one, 1), 0, model));
  TapeOutput output;
  output.m_format = TapeFormat::Tzx;
  output.m_writer = "T";
  std::vector<uint8_t> encoded;
  ASSERT_TRUE(WriteTape(
      model, std::span<const Fiad>(&one, 1), output, TuningSettings{},
      [&](std::span<const uint8_t> p) { encoded.insert(encoded.end(), p.begin(), p.end()); }));
  const std::vector<uint8_t> archive = {
      0x32, 20,  0,   2,   0x00, 3,   'O', 'N',  'E',  0xFF, 12,   'W',  'r',  'i',  't', 't',
      'e',  'n', ' ', 'b', 'y',  ' ', 'T', 0x20, 0xA0, 0x0F, 0x12, 0xEC, 0x09, 0x00, 0x18};
  ASSERT_GE(encoded.size(), 10 + archive.size());
  EXPECT_EQ(std::vector<uint8_t>(encoded.begin() + 10, encoded.begin() + 10 + archive.size()),
            archive)
      << "archive info, a pause of 4000 ms, the tone";
  // The file ends with a second's pause.
  ASSERT_GE(tzx.size(), 3u);
  EXPECT_EQ(std::vector<uint8_t>(tzx.end() - 3, tzx.end()),
            (std::vector<uint8_t>{0x20, 0xE8, 0x03}));
}

// A tape file of over half an hour keeps its time: the blocks of the TZX
// add up to the tape's true length within a millisecond, and the pulses of a
// CSW at 48000 Hz (where edges fall between samples) within half a sample.
TEST(TapeFiles, LongTapesDoNotDrift) {
  TapeModel tape;
  for (int f = 0; f < 8; ++f) {
    tape.m_files.push_back(OneFileTape(kMaxTapeRecords, uint8_t(f)).m_files[0]);
  }
  tape.m_pauseCells = TapePauseCells(3.3);
  const double seconds = static_cast<double>(tape.Cells()) * kCellSamples / kSampleRate;
  ASSERT_GT(seconds, 30 * 60);
  std::vector<TzxBlock> blocks;
  ASSERT_TRUE(ReadTzxBlocks(TzxOf(tape), blocks));
  int64_t ticks = 0;
  for (const TzxBlock& block : blocks) ticks += block.m_ticks;
  EXPECT_NEAR(static_cast<double>(ticks) / kTzxClock - kTapeTailMs / 1000.0, seconds, 0.001);

  const int64_t rate = 48000;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(WriteTapeCsw(
      tape, CswOptions{2, rate, true, "test"},
      [&](std::span<const uint8_t> p) { bytes.insert(bytes.end(), p.begin(), p.end()); }));
  std::unique_ptr<CswPulses> csw;
  ASSERT_TRUE(CswPulses::Open(std::make_shared<MemoryByteSource>(bytes), csw));
  std::vector<FilePulse> buffer(1 << 16);
  int64_t samples = -rate * kTapeTailMs / 1000;
  for (size_t got = buffer.size(); got == buffer.size();) {
    ASSERT_TRUE(csw->Read(buffer, got));
    for (size_t i = 0; i < got; ++i) samples += buffer[i].m_ticks;
  }
  EXPECT_LE(std::abs(static_cast<double>(samples) - seconds * rate), 0.5);
}

// libspectrum reads back the pulses Tavlin's TZX holds: after the leader's
// tone every pulse of the tape model as it lies on the clock of 3.5 MHz.
TEST(TapeFiles, TzxPulsesReadBackThroughLibspectrum) {
  const TapeModel tape = OneFileTape(2, 9);
  std::unique_ptr<TzxPulses> tzx;
  ASSERT_TRUE(TzxPulses::Open(TzxOf(tape), tzx));
  ModelPulses expected(tape, kTzxClock);
  std::vector<FilePulse> want(1 << 15), got(1 << 15);
  size_t nWant = 0, nGot = 0;
  ASSERT_TRUE(expected.Read(want, nWant));
  ASSERT_TRUE(tzx->Read(got, nGot));
  ASSERT_EQ(nGot, nWant + 1) << "the tape's pulses and the pause after them";
  const size_t leader = static_cast<size_t>(kLeaderBytes) * kBitsPerByte;
  for (size_t i = 0; i < nWant; ++i) {
    ASSERT_EQ(got[i].m_ticks, i < leader ? 2540 : want[i].m_ticks) << "pulse " << i;
  }
  EXPECT_EQ(got[nWant].m_ticks, kTapeTailMs * kTzxTicksPerMs);
}

// A CSW of either version gives back the pulses it was written with.
TEST(TapeFiles, CswVersionsReadBackTheirPulses) {
  const TapeModel tape = OneFileTape(3, 7);
  for (const int version : {1, 2}) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(WriteTapeCsw(
        tape, CswOptions{version, 44100, true, "test"},
        [&](std::span<const uint8_t> p) { bytes.insert(bytes.end(), p.begin(), p.end()); }));
    std::unique_ptr<CswPulses> csw;
    ASSERT_TRUE(CswPulses::Open(std::make_shared<MemoryByteSource>(bytes), csw)) << version;
    EXPECT_EQ(csw->Header().m_major, version);
    ModelPulses expected(tape, 44100);
    std::vector<FilePulse> want(1 << 16), got(1 << 16);
    size_t nWant = 0, nGot = 0;
    ASSERT_TRUE(expected.Read(want, nWant));
    ASSERT_TRUE(csw->Read(got, nGot));
    ASSERT_EQ(nGot, nWant + 1) << "the tape's pulses and the second of silence after them";
    for (size_t i = 0; i < nWant; ++i) {
      ASSERT_EQ(got[i].m_ticks, want[i].m_ticks) << "pulse " << i << ", version " << version;
      ASSERT_EQ(got[i].m_level, i % 2 == 0 ? +1 : -1) << "pulse " << i;
    }
  }
}

// Several FIADs saved as one tape file in each form hold them in order: the
// call behind a Save As of several FIADs.
TEST(TapeFiles, SeveralFiadsSavedAsOneTape) {
  test::TempDir dir;
  std::vector<Fiad> fiads;
  for (int i = 0; i < 3; ++i) {
    std::vector<uint8_t> image(static_cast<size_t>(kRecordBytes) * (2 + i),
                               uint8_t(0x11 * (i + 1)));
    fiads.push_back(ProgramFiad("P" + std::to_string(i), image));
  }
  for (const TapeFormat format : {TapeFormat::Tzx, TapeFormat::Csw, TapeFormat::Flac}) {
    TapeOutput output;
    output.m_format = format;
    output.m_writer = "test";
    if (format == TapeFormat::Flac) output.m_bits = 16;
    const std::string path = dir.File("three." + std::string(TapeFormatExtension(format)));
    ASSERT_TRUE(SaveTape(fiads, 1.0, output, TuningSettings{}, path)) << path;
    const ToolRun run =
        RunTool({"decode", path, "-o", dir.File(std::string(TapeFormatExtension(format)))});
    EXPECT_EQ(run.m_status, 0) << run.m_err;
    for (int i = 0; i < 3; ++i) {
      const std::vector<uint8_t> stored = ReadBytes(dir.File(
          std::string(TapeFormatExtension(format)) + "/TAPE" + std::to_string(i + 1) + ".FIAD"));
      ASSERT_EQ(stored.size(), 128u + 256u) << path << " file " << i + 1;
      EXPECT_EQ(stored[128], 0x11 * (i + 1)) << path << " file " << i + 1;
    }
  }
  // A FIAD too long for a tape is refused by name, and nothing is written.
  fiads.push_back(ProgramFiad("LONG", std::vector<uint8_t>(256 * 64 + 64, 1)));
  TapeOutput output;
  output.m_format = TapeFormat::Tzx;
  const Outcome refused = SaveTape(fiads, 1.0, output, TuningSettings{}, dir.File("long.tzx"));
  EXPECT_EQ(refused.Message().rfind("LONG: This FIAD needs 257 records", 0), 0u)
      << refused.Message();
  EXPECT_FALSE(fs::exists(dir.File("long.tzx")));
}

// A tape whose progress answers false (Cancel) in any form, the computer's
// own WAV included, fails as cancelled and leaves no file behind.
TEST(TapeFiles, ACancelledTapeWritesNothing) {
  test::TempDir dir;
  const std::vector<Fiad> fiads = {
      ProgramFiad("ONE", std::vector<uint8_t>(static_cast<size_t>(kRecordBytes) * 3, 0x21)),
      ProgramFiad("TWO", std::vector<uint8_t>(static_cast<size_t>(kRecordBytes) * 2, 0x42))};
  for (const TapeFormat format :
       {TapeFormat::Wav, TapeFormat::Flac, TapeFormat::Tzx, TapeFormat::Csw}) {
    TapeOutput output;
    output.m_format = format;
    output.m_bits = DefaultTapeBits(format);
    const std::string path = dir.File("cancelled." + std::string(TapeFormatExtension(format)));
    int reports = 0;
    const Outcome saved = SaveTape(fiads, 1.0, output, TuningSettings{}, path, [&](double) {
      ++reports;
      return false;
    });
    EXPECT_EQ(saved.Message(), kCancelledMessage) << path;
    EXPECT_GE(reports, 1) << path;
    EXPECT_FALSE(fs::exists(path)) << path;
  }
}

class TapeFileCli : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) { return m_dir.File(name); }
  // The FIAD files `decode` (or `recover`) writes for `tape`, in order.
  std::vector<std::vector<uint8_t>> Decoded(const std::string& command, const std::string& tape) {
    const std::string out =
        Path(command + std::to_string(++m_runs) + "-" + fs::path(tape).filename().string());
    const ToolRun run = RunTool({command, tape, "-o", out});
    EXPECT_EQ(run.m_status, 0) << command << " " << tape << ": " << run.m_err;
    std::vector<std::vector<uint8_t>> fiads;
    for (int n = 1; fs::exists(out + "/TAPE" + std::to_string(n) + ".FIAD"); ++n) {
      fiads.push_back(ReadBytes(out + "/TAPE" + std::to_string(n) + ".FIAD"));
    }
    return fiads;
  }
  std::string Encode(const std::vector<std::string>& fiads, const std::string& out,
                     std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"encode"};
    args.insert(args.end(), fiads.begin(), fiads.end());
    args.push_back("-o");
    args.push_back(Path(out));
    args.insert(args.end(), extra.begin(), extra.end());
    const ToolRun run = RunTool(args);
    EXPECT_EQ(run.m_status, 0) << out << ": " << run.m_err;
    return Path(out);
  }
  test::TempDir m_dir;
  int m_runs = 0;
};

// One form of tape: the output's extension and the options that ask for it.
struct TapeForm {
  const char* m_name;
  std::vector<std::string> m_options;
};

class CorpusForms : public TapeFileCli, public ::testing::WithParamInterface<TapeForm> {};

// Every corpus FIAD a tape can carry (under the sanitizers, which run the
// decoders many times slower, every seventeenth file of the sorted corpus):
// written in each form, read back by Start and by Recover, it gives the FIAD
// that the computer's own WAV gives, byte for byte.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kCorpusStep = 17;
#else
constexpr size_t kCorpusStep = 1;
#endif

TEST_P(CorpusForms, CorpusFiadsComeBack) {
  const fs::path fiads = kCorpus / "fiad";
  if (!fs::is_directory(fiads)) GTEST_SKIP() << "no corpus in " << fiads;
  std::vector<fs::path> all;
  for (const auto& entry : fs::recursive_directory_iterator(fiads)) {
    if (!entry.is_regular_file() || entry.path().extension() == ".txt") continue;
    all.push_back(entry.path());
  }
  std::sort(all.begin(), all.end());
  const TapeForm& form = GetParam();
  int tried = 0;
  for (size_t i = 0; i < all.size(); i += kCorpusStep) {
    const ToolRun info = RunTool({"info", all[i].string()});
    if (info.m_out.find(": FIAD,") == std::string::npos) continue;  // a disk image
    const std::string name = "f" + std::to_string(i);
    const std::string wav = Path(name + ".wav");
    const ToolRun encoded = RunTool({"encode", all[i].string(), "-o", wav});
    // A long program of Extended BASIC may need more records than a tape announces.
    if (encoded.m_err.find("a tape can announce at most") != std::string::npos) continue;
    ASSERT_EQ(encoded.m_status, 0) << all[i] << ": " << encoded.m_err;
    const auto reference = Decoded("decode", wav);
    ASSERT_EQ(reference.size(), 1u) << all[i];
    const std::string tape =
        Encode({all[i].string()}, name + "-form." + form.m_name, form.m_options);
    EXPECT_EQ(Decoded("decode", tape), reference) << all[i] << " as " << form.m_name;
    EXPECT_EQ(Decoded("recover", tape), reference)
        << all[i] << " as " << form.m_name << " (Recover)";
    ++tried;
  }
  EXPECT_GE(tried, 3);
}

INSTANTIATE_TEST_SUITE_P(TapeFiles, CorpusForms,
                         ::testing::Values(TapeForm{"tzx", {}}, TapeForm{"csw", {}},
                                           TapeForm{"flac", {"--rate", "48000", "--bits", "16"}},
                                           TapeForm{"wav", {"--rate", "96000", "--bits", "24"}}),
                         [](const ::testing::TestParamInfo<TapeForm>& info) {
                           return std::string(info.param.m_name) +
                                  (info.param.m_options.empty() ? "" : "Player");
                         });

// Three corpus programs on one tape come back as three FIADs in order, read
// by Start and by Recover, from the TZX, the CSW and the WAV.
TEST_F(TapeFileCli, ThreeProgramsOnOneTape) {
  const std::vector<std::string> programs = {
      (kCorpus / "fiad/sonic2000gr/A03").string(),
      (kCorpus / "fiad/cheungchang7/ATLANTIS_SFX.tfi").string(),
      (kCorpus / "fiad/sonic2000gr/A01").string()};
  for (const std::string& p : programs) {
    if (!fs::exists(p)) GTEST_SKIP() << "no corpus file " << p;
  }
  std::vector<std::vector<uint8_t>> alone;
  for (size_t i = 0; i < programs.size(); ++i) {
    const auto one = Decoded("decode", Encode({programs[i]}, "alone" + std::to_string(i) + ".wav"));
    ASSERT_EQ(one.size(), 1u);
    alone.push_back(one.front());
  }
  for (const char* form : {"three.tzx", "three.csw", "three.wav"}) {
    const std::string tape = Encode(programs, form, {"--gap", "2"});
    // TAPE1..TAPE3 are named by their order: after the name (the header's
    // first ten bytes) each file is the program's alone, byte for byte.
    const auto afterName = [](const std::vector<uint8_t>& fiad) {
      return std::vector<uint8_t>(fiad.begin() + std::min<size_t>(10, fiad.size()), fiad.end());
    };
    for (const char* command : {"decode", "recover"}) {
      const auto decoded = Decoded(command, tape);
      ASSERT_EQ(decoded.size(), 3u) << command << " " << form;
      for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(afterName(decoded[i]), afterName(alone[i]))
            << command << " " << form << " file " << i + 1;
      }
    }
  }
}

// A TZX of another TI tool, whose pulses are 15, 30 and 31 units long: read
// against its leader, its header (12 records) is found and the records it
// holds are read; the log names each, and the end says where it stops.
TEST_F(TapeFileCli, TzxOfAnotherToolIsReadAsFarAsItGoes) {
  const fs::path colors = kCorpus / "other/240_Colors.tzx";
  if (!fs::exists(colors)) GTEST_SKIP() << "no corpus file " << colors;
  const std::string log = Path("colors.log");
  const ToolRun run = RunTool({"decode", colors.string(), "-o", Path("colors"), "--log", log});
  EXPECT_EQ(run.m_status, 1) << run.m_err;
  EXPECT_NE(run.m_err.find("the recording ends in record 7 of 12; 6 records were read"),
            std::string::npos)
      << run.m_err;
  const std::vector<uint8_t> text = ReadBytes(log);
  const std::string logText(text.begin(), text.end());
  for (int r = 1; r <= 6; ++r) {
    const std::string ok = "Rec #" + std::to_string(r) + " copy A. #" + std::to_string(r) + " OK";
    EXPECT_NE(logText.find(ok), std::string::npos) << ok << "\n" << logText;
  }
  const ToolRun info = RunTool({"info", colors.string()});
  EXPECT_NE(info.m_out.find("block 1 at byte 10: 0x12 pure tone, 6144 pulses of 30 T-states"),
            std::string::npos)
      << info.m_out;
  // Read against its leader (30 units a cell): 6144 cells of leader, then
  // 4951 pulses of 31 units and 4351 of 15, 4.46 s + 5.29 s.
  EXPECT_NE(info.m_out.find("  length:      9.75 s, read against its leaders"), std::string::npos)
      << info.m_out;
}

// Blocks of kinds a TI tape is not in are passed over, and the log names
// them; the tape reads as without them.
TEST_F(TapeFileCli, BlocksOfOtherKindsArePassedOver) {
  const std::vector<uint8_t> plain = TzxOf(OneFileTape(2));
  std::vector<uint8_t> odd(plain.begin(), plain.begin() + kTzxHeaderBytes);
  const std::vector<uint8_t> blocks = {
      0x35, 'N', 'o', 't', 'e', 0,   0,   0,    0,    0,   0,   0,
      0,    0,   0,   0,   0,   3,   0,   0,    0,    'a', 'b', 'c',  // custom info
      0x5A, 'X', 'T', 'a', 'p', 'e', '!', 0x1A, 0x01, 0x14};          // glue
  odd.insert(odd.end(), blocks.begin(), blocks.end());
  odd.insert(odd.end(), plain.begin() + kTzxHeaderBytes, plain.end());
  const std::string path = m_dir.Write("odd.tzx", odd);
  const std::string log = Path("odd.log");
  const ToolRun run = RunTool({"decode", path, "-o", Path("odd"), "--log", log});
  EXPECT_EQ(run.m_status, 0) << run.m_err;
  const std::vector<uint8_t> text = ReadBytes(log);
  EXPECT_NE(std::string(text.begin(), text.end())
                .find("; not of a TI tape, passed over: block 1 (0x35 custom info), block 2 "
                      "(0x5A glue)\r\n"),
            std::string::npos);
  EXPECT_EQ(Decoded("decode", path), Decoded("decode", m_dir.Write("plain.tzx", plain)));
}

// A TZX Tavlin wrote, played to a WAV by an independent player of TZX files
// (tape2wav), decodes to the same FIAD.
TEST_F(TapeFileCli, IndependentPlayerPlaysTheTzx) {
  const char* player = "/usr/bin/tape2wav";
  if (!fs::exists(player)) {
    GTEST_SKIP() << "tape2wav (Debian's fuse-emulator-utils) is not installed: "
                    "scripts/install-deps installs it";
  }
  const fs::path fiad = kCorpus / "fiad/cheungchang7/ATLANTIS_SFX.tfi";
  if (!fs::exists(fiad)) GTEST_SKIP() << "no corpus file " << fiad;
  const std::string tzx = Encode({fiad.string()}, "played.tzx");
  const std::string wav = Path("played.wav");
  const std::string line = std::string(player) + " '" + tzx + "' '" + wav + "' >/dev/null 2>&1";
  ASSERT_EQ(std::system(line.c_str()), 0) << line;
  const auto reference = Decoded("decode", Encode({fiad.string()}, "native.wav"));
  EXPECT_EQ(Decoded("decode", wav), reference);
}

// `--csw FILE` keeps the signal Start and Recover read; the CSW decodes to
// the same files again.
TEST_F(TapeFileCli, TheSignalReadIsKeptAsCsw) {
  const std::vector<std::string> programs = {(kCorpus / "fiad/sonic2000gr/A03").string(),
                                             (kCorpus / "fiad/sonic2000gr/A06").string()};
  for (const std::string& p : programs) {
    if (!fs::exists(p)) GTEST_SKIP() << "no corpus file " << p;
  }
  const std::string tape = Encode(programs, "pair.flac", {"--gap", "1", "--rate", "48000"});
  for (const char* command : {"decode", "recover"}) {
    const std::string csw = Path(std::string(command) + ".csw");
    const ToolRun run =
        RunTool({command, tape, "-o", Path(std::string(command) + "-dir"), "--csw", csw});
    ASSERT_EQ(run.m_status, 0) << run.m_err;
    const ToolRun info = RunTool({"info", csw});
    EXPECT_NE(info.m_out.find(std::string("CSW 2.0, Z-RLE, ") +
                              (std::string(command) == "decode" ? "44100" : "48000") + " Hz"),
              std::string::npos)
        << info.m_out;
    EXPECT_EQ(Decoded("decode", csw), Decoded("decode", tape)) << command;
  }
  // It is an output like the others: kept unless --overwrite.
  const ToolRun again = RunTool({"decode", tape, "-o", Path("again"), "--csw", Path("decode.csw")});
  EXPECT_EQ(again.m_status, 2);
}

// Damaged tape files: a message that names the file and says what is wrong,
// exit status 2, and nothing written.
TEST_F(TapeFileCli, DamagedTapeFilesAreRefused) {
  const std::vector<uint8_t> good = TzxOf(OneFileTape(1));
  std::vector<uint8_t> csw;
  ASSERT_TRUE(WriteTapeCsw(OneFileTape(1), CswOptions{}, [&](std::span<const uint8_t> p) {
    csw.insert(csw.end(), p.begin(), p.end());
  }));
  const std::vector<uint8_t> head(good.begin(), good.begin() + 10);
  const auto with = [&head](std::vector<uint8_t> blocks) {
    std::vector<uint8_t> bytes = head;
    bytes.insert(bytes.end(), blocks.begin(), blocks.end());
    return bytes;
  };
  struct Case {
    const char* m_name;
    std::vector<uint8_t> m_bytes;
    const char* m_message;
  };
  std::vector<uint8_t> cutCsw(csw.begin(), csw.begin() + static_cast<long>(csw.size() / 2));
  std::vector<uint8_t> cswVersion = csw;
  cswVersion[kCswVersionAt] = 3;
  std::vector<uint8_t> cswPacking = csw;
  cswPacking[0x21] = 7;
  const Case cases[] = {
      // The header, an empty archive info, the tone, and the ID of a pulse sequence.
      {"cut.tzx", std::vector<uint8_t>(good.begin(), good.begin() + 20),
       "block 3 (0x13 pulse sequence) at byte 19 is cut short by the end of the file"},
      {"short.tzx", std::vector<uint8_t>(good.begin(), good.begin() + 21),
       "block 3 (0x13 pulse sequence) at byte 19 is 512 bytes long, past the end of the file (2 "
       "bytes are left)"},
      {"past.tzx", with({0x13, 3, 0x10, 0x00}),
       "block 1 (0x13 pulse sequence) at byte 10 is 8 bytes long, past the end of the file (4 "
       "bytes are left)"},
      {"nopulses.tzx", with({0x13, 0}), "block 1 (0x13 pulse sequence) at byte 10 has no pulses"},
      {"notone.tzx", with({0x12, 0xEC, 0x09, 0, 0}),
       "block 1 (0x12 pure tone) at byte 10 has no pulses"},
      {"unknown.tzx", with({0x12, 0xEC, 0x09, 1, 0, 0x7E, 0xFF, 0xFF, 0, 0}),
       "block 2 (0x7E block of kind 0x7E) at byte 15 is 65540 bytes long, past the end"},
      {"empty.tzx", with({0x30, 2, 'h', 'i'}), "the TZX file holds no block of pulses or data"},
      {"cut.csw", cutCsw, "compressed data end before their end mark"},
      {"version.csw", cswVersion, "a CSW file of version 3.0, not 1 or 2"},
      {"packing.csw", cswPacking, "a CSW file with compression 7"},
  };
  for (const Case& c : cases) {
    const std::string path = m_dir.Write(c.m_name, c.m_bytes);
    const ToolRun run = RunTool({"decode", path, "-o", Path(std::string("out-") + c.m_name)});
    if (std::string(c.m_name) == "cut.csw") {
      // A tape file cut short is read up to the cut, as a recording is.
      EXPECT_NE(run.m_err.find(c.m_message), std::string::npos) << c.m_name << ": " << run.m_err;
      continue;
    }
    EXPECT_EQ(run.m_status, 2) << c.m_name;
    EXPECT_NE(run.m_err.find(c.m_name), std::string::npos) << c.m_name << ": " << run.m_err;
    EXPECT_NE(run.m_err.find(c.m_message), std::string::npos) << c.m_name << ": " << run.m_err;
    EXPECT_FALSE(fs::exists(Path(std::string("out-") + c.m_name))) << c.m_name;
  }
}

}  // namespace
}  // namespace tavlin
