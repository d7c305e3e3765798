// tavlin-cli decode: a cassette recording converted into FIAD files, exactly
// as the window's Start button converts it (without Debug), with the log on
// standard output as it grows.

#include <array>
#include <filesystem>
#include <memory>
#include <vector>

#include "Commands.h"
#include "ConsoleHost.h"
#include "Output.h"
#include "session/Session.h"
#include "session/Conversion.h"
#include "fiad/FiadFile.h"
#include "RecordingInput.h"

namespace tavlin::cli {

namespace {

namespace fs = std::filesystem;

struct PlannedFiad {
  int m_slot = 0;
  std::string m_path;
};

int RunDecode(const Options& options, const Streams& io) {
  const Command& command = DecodeCommand();
  const std::string& input = options.m_inputs.front();
  const std::string outDir = options.m_output.empty() ? "." : options.m_output;
  if (!options.m_log.empty() && !CheckOutput(command, options.m_log, options, io)) {
    return kExitUsage;
  }

  const std::unique_ptr<Session> session = CreateSession();
  ConsoleHost host(io);
  RecordingInput recording;
  if (!LoadRecording(command, input, options, host, io, recording)) return kExitUsage;
  std::error_code error;
  fs::create_directories(outDir, error);
  if (!fs::is_directory(outDir)) {
    Complain(command, "'" + outDir + "' is not a folder that can be written to", io);
    return kExitUsage;
  }

  session->m_settings = options.m_settings;
  session->m_run.m_wavPath = input;
  session->m_run.m_gatherDebug = false;
  // A converted recording's log starts with what it was converted from.
  session->m_run.m_wavImage = std::move(recording.m_converted.m_image);
  session->m_run.m_wavNote = recording.m_converted.m_logLine;
  session->m_log.Append(session->m_run.m_wavNote);
  const RunResult result = RunConversion(*session, host);
  host.ClearBar();
  if (result.m_end == RunEnd::FileError) return kExitUsage;
  const bool logShown = FinishStandardOutput(command, io);

  // Nothing is written before every output has been checked: a folder that
  // holds another recording's TAPE1.FIAD keeps it unless --overwrite says.
  std::vector<PlannedFiad> planned;
  for (int slot = 1; slot <= kFiadCapacity; ++slot) {
    if (!session->m_fiads.m_slots[slot].m_used) continue;
    const std::string name = SlotName(session->m_fiads, slot);
    planned.push_back({slot, (fs::path(outDir) / (name + ".FIAD")).string()});
  }
  for (const PlannedFiad& fiad : planned) {
    if (!CheckOutput(command, fiad.m_path, options, io)) return kExitUsage;
  }

  bool failed = !logShown || result.m_failedRecords > 0 || result.m_end == RunEnd::LostDataMark;
  int stored = 0;
  for (const PlannedFiad& fiad : planned) {
    const Outcome written = WriteFiadFile(session->m_fiads.m_slots[fiad.m_slot], fiad.m_path);
    if (!written) {
      Complain(command, written.Message(), io);
      failed = true;
      continue;
    }
    ++stored;
  }
  if (!options.m_log.empty() && !WriteOutput(command, options.m_log, session->m_log.Text(), io)) {
    failed = true;
  }
  if (stored < result.m_filesFinished) failed = true;  // the FIAD list was full
  if (stored == 0) {
    Complain(command,
             planned.empty() ? "no file was found on '" + input + "'"
                             : "the file found on '" + input + "' could not be written",
             io);
    return kExitFailed;
  }
  std::fprintf(io.m_err, "tavlin-cli decode: %d FIAD file%s written to '%s'%s\n", stored,
               stored == 1 ? "" : "s", outDir.c_str(),
               result.m_failedRecords > 0 ? ", with bad records" : "");
  return failed ? kExitFailed : kExitOk;
}

constexpr std::array<OptionUse, 4> kOptions = {{
    {Option::Output, "DIR", "the folder for the FIAD files (default .)"},
    {Option::Log, "FILE", "also write the log, with its CR LF line ends"},
    {Option::Overwrite, "", "replace FIAD files and a log that are already there"},
    {Option::Channel, "CHANNEL", kChannelHelp},
}};

}  // namespace

const Command& DecodeCommand() {
  static const Command command{
      "decode",
      "convert a cassette recording (WAV) into FIAD files",
      "RECORDING [-o DIR] [--log FILE] [--overwrite] [--channel CHANNEL] [TUNING...]",
      "Converts a recording of a TI-99/4A cassette exactly as the Start button\n"
      "does (without Debug): every file found on the recording is written as\n"
      "DIR/NAME.FIAD (TAPE1, TAPE2, ...). The conversion log is printed as it\n"
      "grows; a progress bar is shown when standard error is a terminal. Files\n"
      "already in DIR are not replaced unless --overwrite is given: the command\n"
      "then stops before writing anything.\n"
      "\n"
      "An 8-bit, 44100 Hz, mono WAV is read as it is. Any other recording (WAV of\n"
      "any sample size or rate, AIFF, FLAC, Ogg, MP3; up to 8 channels) is first\n"
      "converted into that form, and the log starts with a line that says from\n"
      "what.\n"
      "\n"
      "A recording that starts right at its leader may need --skip-time 0.\n",
      kOptions,
      TuningUse::All,
      "recording",
      "",
      "Exit status: 0 at least one file stored and every record read, 1 a record\n"
      "failed in both copies, a data mark was lost, a file could not be written or\n"
      "no file was found, 2 bad usage, an unreadable or unaccepted recording, or\n"
      "an output that is already there.\n",
      RunDecode};
  return command;
}

}  // namespace tavlin::cli
