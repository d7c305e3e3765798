// tavlin-cli encode: a FIAD file as a cassette recording, the very WAV that
// the GUI's "Wav (Sound)" save writes.

#include <array>
#include <filesystem>
#include <memory>

#include "Commands.h"
#include "FiadInput.h"
#include "Output.h"
#include "session/Session.h"
#include "synth/SaveWav.h"

namespace tavlin::cli {

namespace {

int RunEncode(const Options& options, const Streams& io) {
  const Command& command = EncodeCommand();
  // A device or a FIFO (/dev/stdout, a pipe) is written as it is named.
  std::error_code ec;
  const auto kind = std::filesystem::status(options.m_output, ec).type();
  const bool special = kind != std::filesystem::file_type::not_found &&
                       kind != std::filesystem::file_type::regular &&
                       kind != std::filesystem::file_type::directory;
  const std::string out = special ? options.m_output : WavPathWithExtension(options.m_output);
  if (!CheckOutput(command, out, options, io)) return kExitUsage;

  const std::unique_ptr<Session> session = CreateSession();
  session->m_settings.m_recognitionMethod = options.m_settings.m_recognitionMethod;
  const int slot = LoadFiadInput(command, *session, options.m_inputs.front(), io);
  if (slot < 0) return kExitUsage;
  const FiadSlot& fiad = session->m_fiads.m_slots[slot];
  const int records = WavRecordCount(fiad);
  const Outcome saved = SaveWav(session->m_settings, fiad, out);
  if (!saved) {
    Complain(command, saved.Message(), io);
    return records > kMaxTapeRecords ? kExitUsage : kExitFailed;
  }
  std::fprintf(io.m_out, "%s: %d records, %lld bytes\n", out.c_str(), records,
               static_cast<long long>(WavFileLength(records)));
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
      "FIAD -o OUT.wav [--overwrite] [--recognition-method N]",
      "Writes the FIAD file as an 8-bit, 44100 Hz, mono WAV recording that plays\n"
      "back into the TI-99/4A's cassette input: the same file, byte for byte, as\n"
      "Save As > \"Wav (Sound)\" in the window. \".wav\" is added to OUT unless it\n"
      "ends in \".wav\" or \".WAV\" or names a device or FIFO. The recognition method chooses the wave shape\n"
      "of every bit cell (DC Offset writes Natural).\n",
      kOptions,
      TuningUse::RecognitionMethod,
      "FIAD file",
      "where to? (-o OUT.wav)",
      "Exit status: 0 written, 1 the recording could not be written, 2 bad usage,\n"
      "an input that is unreadable, not a FIAD, or too long for a tape, or an\n"
      "output that is already there.\n",
      RunEncode};
  return command;
}

}  // namespace tavlin::cli
