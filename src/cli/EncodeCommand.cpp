// tavlin-cli encode: FIAD files as one tape: the very WAV that the GUI's
// "Wav (Sound)" save writes, a recording for another player, a TZX or a CSW
// file; program text is tokenised first.

#include <sys/stat.h>

#include <array>
#include <charconv>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "Commands.h"
#include "FiadInput.h"
#include "Output.h"
#include "TavlinVersion.h"
#include "core/OutputTarget.h"
#include "session/Session.h"
#include "synth/SaveWav.h"
#include "tapefile/TapeWriter.h"

namespace tavlin::cli {

namespace {

// A device, a FIFO or one of the command's own streams is written as it is
// named; anything else gets the form's extension unless it has one of a tape.
std::string EncodeTarget(const std::string& path, TapeFormat format) {
  if (IsStandardOutput(path) || StreamDescriptor(path)) return path;
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
    return path;
  }
  if (format == TapeFormat::Wav) return WavPathWithExtension(path);
  if (TapeFormatOfPath(path) == format) return path;
  return path + "." + std::string(TapeFormatExtension(format));
}

// A number in [low, high] from the whole text.
std::optional<double> ParseNumber(const std::string& text, double low, double high) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [rest, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || rest != end || !std::isfinite(value) || value < low ||
      value > high) {
    return std::nullopt;
  }
  return value;
}

// The tape's form from the options and the output's name; the complaint
// when they ask for what cannot be.
std::optional<std::string> ReadTapeOptions(const Options& options, TapeOutput& output,
                                           double& gap) {
  const std::optional<TapeFormat> named = TapeFormatOfPath(options.m_output);
  output.m_format = named.value_or(TapeFormat::Wav);
  if (!options.m_format.empty()) {
    const std::optional<TapeFormat> asked = TapeFormatNamed(options.m_format);
    if (!asked || (*asked != TapeFormat::Wav && *asked != TapeFormat::Flac)) {
      return "--format takes wav or flac, not '" + options.m_format + "'";
    }
    if (named && *named != *asked) {
      return "'" + options.m_output + "' names a " + std::string(TapeFormatExtension(*named)) +
             " file, but --format asks for " + options.m_format;
    }
    output.m_format = *asked;
  }
  const bool recording = output.m_format == TapeFormat::Wav || output.m_format == TapeFormat::Flac;
  if (!options.m_rate.empty()) {
    const std::optional<double> rate = ParseNumber(options.m_rate, 1, 1e6);
    output.m_rate = rate ? static_cast<int>(*rate) : 0;
    if (!rate || *rate != output.m_rate || !CheckTapeOutput(output)) {
      return "--rate takes 44100, 48000 or 96000, not '" + options.m_rate + "'";
    }
    if (output.m_format == TapeFormat::Tzx) return "a TZX file keeps its own clock: no --rate";
  }
  if (!options.m_bits.empty()) {
    const std::optional<double> bits = ParseNumber(options.m_bits, 1, 64);
    output.m_bits = bits ? static_cast<int>(*bits) : 0;
    if (!bits || *bits != output.m_bits || !CheckTapeOutput(output)) {
      return "--bits takes 8, 16 or 24, not '" + options.m_bits + "'";
    }
    if (!recording) return "--bits is for a WAV or FLAC recording";
  } else if (output.m_format == TapeFormat::Flac) {
    output.m_bits = DefaultTapeBits(output.m_format);
  }
  if (!options.m_level.empty()) {
    output.m_levelDb = ParseNumber(options.m_level, kQuietestPlayerLevelDb, 0);
    if (!output.m_levelDb) {
      return "--level takes the peak in dBFS, from -40 to 0, not '" + options.m_level + "'";
    }
    if (!recording) return "--level is for a WAV or FLAC recording";
  }
  if (!options.m_polarity.empty()) {
    if (options.m_polarity != "normal" && options.m_polarity != "inverted") {
      return "--polarity takes normal or inverted, not '" + options.m_polarity + "'";
    }
    output.m_inverted = options.m_polarity == "inverted";
    if (output.m_format == TapeFormat::Tzx) return "a TZX file has no polarity of its own";
  }
  gap = kDefaultTapeGapSeconds;
  if (!options.m_gap.empty()) {
    const std::optional<double> seconds = ParseNumber(options.m_gap, 0, kMostTapeGapSeconds);
    if (!seconds) return "--gap takes 0 to 60 seconds, not '" + options.m_gap + "'";
    gap = *seconds;
  }
  output.m_writer = "Tavlin " + std::string(kTavlinVersion);
  return std::nullopt;
}

int RunEncode(const Options& options, const Streams& io) {
  const Command& command = EncodeCommand();
  TapeOutput output;
  double gap = 0;
  if (const auto refused = ReadTapeOptions(options, output, gap)) {
    Complain(command, *refused, io);
    return kExitUsage;
  }
  const std::string out = EncodeTarget(options.m_output, output.m_format);
  if (!CheckOutput(command, out, options, io)) return kExitUsage;

  TuningSettings settings;
  settings.m_recognitionMethod = options.m_settings.m_recognitionMethod;
  std::vector<Fiad> fiads;
  for (const std::string& input : options.m_inputs) {
    // Each input in a session of its own: one program may go on a tape twice.
    const std::unique_ptr<Session> session = CreateSession();
    const int slot = LoadFiadInput(command, *session, input, io);
    if (slot < 0) return kExitUsage;
    fiads.push_back(session->m_fiads.m_slots[slot].m_fiad);
  }
  TapeModel tape;
  // A FIAD too long for a tape is refused before anything is produced (and
  // the file is then never put in place).
  if (fiads.size() == 1) {
    if (const Outcome fits = CheckTapeRecordCount(TapeRecords(fiads.front())); !fits) {
      Complain(command, fits.Message(), io);
      return kExitUsage;
    }
  }
  if (const Outcome made = TapeOfFiads(fiads, gap, tape); !made) {
    Complain(command, made.Message(), io);
    return kExitUsage;
  }
  OutputFile file(command, options, io);
  if (const int opened = file.Open(out); opened != kExitOk) return opened;
  int64_t bytes = 0;
  const Outcome written =
      WriteTape(tape, fiads, output, settings, [&](std::span<const uint8_t> piece) {
        file.Write(piece);
        bytes += static_cast<int64_t>(piece.size());
      });
  if (!written) {
    Complain(command, written.Message(), io);
    return kExitFailed;
  }
  if (const int committed = file.Commit(); committed != kExitOk) return committed;
  int records = 0;
  for (const TapeFile& one : tape.m_files) records += one.Records();
  // Beside a recording written to standard output, the summary goes to standard error.
  std::FILE* summary = IsStandardOutput(out) ? io.m_err : io.m_out;
  if (fiads.size() == 1) {
    std::fprintf(summary, "%s: %d records, %lld bytes\n", out.c_str(), records,
                 static_cast<long long>(bytes));
  } else {
    std::fprintf(summary, "%s: %zu files, %d records, %lld bytes\n", out.c_str(), fiads.size(),
                 records, static_cast<long long>(bytes));
  }
  return FinishStandardOutput(command, io) ? kExitOk : kExitFailed;
}

constexpr std::array<OptionUse, 8> kOptions = {{
    {Option::Output, "OUT", "the tape to write: .wav, .flac, .tzx or .csw (the name says which)"},
    {Option::Overwrite, "", "replace OUT when it is already there"},
    {Option::Gap, "SECONDS", "the silence between two files of the tape, 0 to 60 [5]"},
    {Option::Format, "FORMAT", "wav or flac, for an OUT whose name says neither [wav]"},
    {Option::Rate, "HZ",
     "the sample rate of a recording or a CSW file: 44100, 48000 or 96000 [44100]"},
    {Option::Bits, "N", "the bits of a recording's samples: 8, 16 or 24 [8; FLAC 16]"},
    {Option::Level, "DB", "the peak of a recording, -40 to 0 dBFS [the wave shape's own]"},
    {Option::Polarity, "normal|inverted",
     "the tape upside down (a player whose output turns the signal over) [normal]"},
}};

}  // namespace

const Command& EncodeCommand() {
  static const Command command{
      "encode",
      "write FIAD files as one tape (WAV, FLAC, TZX or CSW)",
      "FIAD|PROG.TXT... -o OUT [--gap SECONDS] [--format FORMAT] [--rate HZ] [--bits N] "
      "[--level DB] [--polarity P] [--overwrite] [--recognition-method N]",
      "Writes the FIAD files, one after another with --gap seconds of silence\n"
      "between two, as one tape that plays back into the TI-99/4A's cassette\n"
      "input, as a compilation tape is made. A BASIC program text (plain text\n"
      "whose lines begin with line numbers) is tokenised first, as tokenize makes\n"
      "a PROGRAM file of it.\n"
      "\n"
      "The name of OUT says the form: .wav (the default), .flac, .tzx or .csw.\n"
      "Without --rate, --bits, --level and --polarity a WAV is the computer's own\n"
      "8-bit, 44100 Hz, mono recording: for one FIAD the same file, byte for\n"
      "byte, as Save As > \"Wav (Sound)\" in the window; the recognition method\n"
      "chooses the wave shape of every bit cell (DC Offset writes Natural). With\n"
      "any of them, and for FLAC, the same cells are drawn for other players (a\n"
      "phone, a laptop) at the rate, size and level asked for, every cell placed\n"
      "on the rate's clock, so the tape keeps its time to the sample however long\n"
      "it runs. Every form but the computer's own WAV starts with 4 s of blank\n"
      "tape, as a cassette does. A TZX file (for players of tape files) holds the\n"
      "leader as a pure tone and the bits as pulse sequences in T-states of\n"
      "3.5 MHz; a CSW file (version 2, Z-RLE) holds the pulses in samples of\n"
      "--rate. The extension is added to OUT unless it has it or names a device,\n"
      "a FIFO or standard output (-, /dev/stdout, /dev/fd/N).\n",
      kOptions,
      TuningUse::RecognitionMethod,
      "FIAD file",
      "where to? (-o OUT.wav)",
      "Exit status: 0 written, 1 the tape could not be written, 2 bad usage, an\n"
      "input that is unreadable, not a FIAD, a text with an error, or too long for\n"
      "a tape, or an output that is already there.\n",
      RunEncode,
      true};
  return command;
}

}  // namespace tavlin::cli
