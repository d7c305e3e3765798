// tavlin-cli encode: a FIAD file as a cassette recording, the very WAV that
// the GUI's "Wav (Sound)" save writes; program text is tokenised first.

#include <sys/stat.h>

#include <array>
#include <memory>

#include "Commands.h"
#include "FiadInput.h"
#include "Output.h"
#include "core/OutputTarget.h"
#include "session/Session.h"
#include "synth/SaveWav.h"

namespace tavlin::cli {

namespace {

// A device, a FIFO or one of the command's own streams is written as it is
// named; anything else gets ".wav" unless it has it.
std::string EncodeTarget(const std::string& path) {
  if (IsStandardOutput(path) || StreamDescriptor(path)) return path;
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
    return path;
  }
  return WavPathWithExtension(path);
}

int RunEncode(const Options& options, const Streams& io) {
  const Command& command = EncodeCommand();
  const std::string out = EncodeTarget(options.m_output);
  if (!CheckOutput(command, out, options, io)) return kExitUsage;

  const std::unique_ptr<Session> session = CreateSession();
  session->m_settings.m_recognitionMethod = options.m_settings.m_recognitionMethod;
  const std::string& input = options.m_inputs.front();
  const int slot = LoadFiadInput(command, *session, input, io);
  if (slot < 0) return kExitUsage;
  const Fiad& fiad = session->m_fiads.m_slots[slot].m_fiad;
  const int records = TapeRecords(fiad);
  OutputFile file(command, options, io);
  if (const int opened = file.Open(out); opened != kExitOk) return opened;
  // A FIAD too long for a tape is refused before anything is produced (and
  // the file is then never put in place).
  const Outcome streamed = StreamWav(
      session->m_settings, fiad, [&file](std::span<const uint8_t> bytes) { file.Write(bytes); });
  if (!streamed) {
    Complain(command, streamed.Message(), io);
    return records > kMaxTapeRecords ? kExitUsage : kExitFailed;
  }
  if (const int written = file.Commit(); written != kExitOk) return written;
  // Beside a recording written to standard output, the summary goes to standard error.
  std::fprintf(IsStandardOutput(out) ? io.m_err : io.m_out, "%s: %d records, %lld bytes\n",
               out.c_str(), records, static_cast<long long>(WavFileLength(records)));
  return FinishStandardOutput(command, io) ? kExitOk : kExitFailed;
}

constexpr std::array<OptionUse, 2> kOptions = {{
    {Option::Output, "OUT.wav", "the recording to write"},
    {Option::Overwrite, "", "replace OUT.wav when it is already there"},
}};

}  // namespace

const Command& EncodeCommand() {
  static const Command command{
      "encode",
      "write a FIAD file as a cassette recording (WAV)",
      "FIAD|PROG.TXT -o OUT.wav [--overwrite] [--recognition-method N]",
      "Writes the FIAD file as an 8-bit, 44100 Hz, mono WAV recording that plays\n"
      "back into the TI-99/4A's cassette input: the same file, byte for byte, as\n"
      "Save As > \"Wav (Sound)\" in the window. A BASIC program text (plain text\n"
      "whose lines begin with line numbers) is tokenised first, as tokenize makes\n"
      "a PROGRAM file of it.\n"
      "\".wav\" is added to OUT unless it ends in \".wav\" or \".WAV\" or names a\n"
      "device, a FIFO or standard output (-, /dev/stdout, /dev/fd/N). The\n"
      "recognition method chooses the wave shape of every bit cell (DC Offset\n"
      "writes Natural).\n",
      kOptions,
      TuningUse::RecognitionMethod,
      "FIAD file",
      "where to? (-o OUT.wav)",
      "Exit status: 0 written, 1 the recording could not be written, 2 bad usage,\n"
      "an input that is unreadable, not a FIAD, a text with an error, or too long\n"
      "for a tape, or an output that is already there.\n",
      RunEncode};
  return command;
}

}  // namespace tavlin::cli
