// tavlin-cli decode: a cassette recording converted into FIAD files, exactly
// as the window's Start button converts it (without Debug), with the log on
// standard output as it grows.

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <vector>

#include "Commands.h"
#include "ConsoleHost.h"
#include "DiskOutput.h"
#include "Output.h"
#include "RecordingInput.h"
#include "TavlinVersion.h"
#include "core/OutputTarget.h"
#include "fiad/FiadFile.h"
#include "session/Conversion.h"
#include "session/Session.h"
#include "session/SignalCsw.h"

namespace tavlin::cli {

namespace {

namespace fs = std::filesystem;

// How the command line names what its hints suggest.
constexpr HintWords kHintWords = {"give --skip-time 0", "tavlin-cli recover"};

// A FIAD the run stored, kept until every output has been checked.
struct DecodedFiad {
  std::string m_path;
  std::vector<uint8_t> m_bytes;
  Fiad m_fiad;  // for --disk
};

int RunDecode(const Options& options, const Streams& io) {
  const Command& command = DecodeCommand();
  const std::string& input = options.m_inputs.front();
  const std::string outDir = options.m_output.empty() ? "." : options.m_output;
  const bool fiadFiles = WritesFiadFiles(options);
  if (!options.m_log.empty() && !CheckOutput(command, options.m_log, options, io)) {
    return kExitUsage;
  }
  if (!CheckDiskOutput(command, options, io)) return kExitUsage;
  if (!options.m_csw.empty() && !CheckOutput(command, options.m_csw, options, io)) {
    return kExitUsage;
  }

  const std::unique_ptr<Session> session = CreateSession();
  // A log written to standard output is not printed as it grows as well.
  ConsoleHost host(io, !IsStandardOutput(options.m_log));
  RecordingInput recording;
  if (!LoadRecording(command, input, options, host, io, recording)) return kExitUsage;
  if (fiadFiles && !PrepareFolder(command, outDir, io)) return kExitUsage;

  session->m_settings = options.m_settings;
  session->m_run.m_wavPath = input;
  session->m_run.m_gatherDebug = false;
  // Every file found is written, however many: the FIAD list's 32 slots are
  // the window's limit, not the command's.
  std::vector<DecodedFiad> decoded;
  session->m_run.m_takeStored = [&](const Fiad& stored, const std::string& name) {
    decoded.push_back(
        {(fs::path(outDir) / (name + ".FIAD")).string(), FiadFileBytes(stored), stored});
  };
  // The signal Start reads, kept as a CSW file when asked.
  std::unique_ptr<ScratchFile> csw;
  if (!options.m_csw.empty()) {
    const Outcome made = SignalCsw(input, recording.m_converted.m_image, options.m_channel,
                                   "Tavlin " + std::string(kTavlinVersion), csw);
    if (!made) {
      Complain(command, "cannot write the CSW file '" + options.m_csw + "': " + made.Message(), io);
      return kExitFailed;
    }
  }
  // A converted recording's log starts with what it was converted from.
  session->m_run.m_wavImage = std::move(recording.m_converted.m_image);
  session->m_run.m_wavNote = recording.m_converted.m_logLine;
  session->m_log.Append(session->m_run.m_wavNote);
  const RunResult result = RunConversion(*session, host);
  host.ClearBar();
  if (result.m_end == RunEnd::FileError) return kExitUsage;
  // A recording that could not be read to its end is an unreadable file
  // (exit 2), but the files found before the failure are written.
  const bool unreadable = result.m_end == RunEnd::ReadError;
  const bool logShown = FinishStandardOutput(command, io);

  // Nothing is written before every output has been checked: a folder that
  // holds another recording's TAPE1.FIAD keeps it unless --overwrite says,
  // and the log may not be one of the FIADs.
  for (const DecodedFiad& fiad : decoded) {
    if (!options.m_log.empty() && SameFile(options.m_log, fiad.m_path)) {
      Complain(command,
               "'" + options.m_log + "' is one of the FIAD files written; choose another log", io);
      return kExitUsage;
    }
    if (fiadFiles && !CheckOutput(command, fiad.m_path, options, io)) return kExitUsage;
  }
  if (!options.m_disk.empty() && !decoded.empty()) {
    std::vector<Fiad> found;
    for (const DecodedFiad& fiad : decoded) found.push_back(fiad.m_fiad);
    if (const int onDisk = PutOnDiskOutput(command, found, options, io); onDisk != kExitOk) {
      return onDisk;
    }
  }

  int status = !logShown || result.m_failedRecords > 0 || result.m_end == RunEnd::LostDataMark ||
                       result.m_cutCount > 0
                   ? kExitFailed
                   : kExitOk;
  int stored = fiadFiles ? 0 : static_cast<int>(decoded.size());
  for (const DecodedFiad& fiad : decoded) {
    if (!fiadFiles) break;
    const int written = WriteOutput(command, fiad.m_path, fiad.m_bytes, options, io);
    status = std::max(status, written);
    if (written == kExitOk) ++stored;
  }
  if (!options.m_log.empty()) {
    status =
        std::max(status, WriteOutput(command, options.m_log, session->m_log.Text(), options, io));
  }
  if (csw) status = std::max(status, WriteOutput(command, options.m_csw, *csw, options, io));
  // A recording that breaks off was decoded up to the break.
  if (const std::string& damage = recording.m_converted.m_warning; !damage.empty()) {
    Complain(command, "'" + input + "': " + damage, io);
    status = std::max(status, kExitFailed);
  }
  // A recording that ends inside a file is named with the file it ends in,
  // whatever was written before it.
  const std::string cut = CutFileText(result, kHintWords);
  bool cutSaid = false;
  if (!cut.empty()) {
    Complain(command,
             "'" + input + "' ends inside its file " + std::to_string(result.m_filesFinished + 1) +
                 ", which was not written: " + cut,
             io);
    cutSaid = true;
  }
  if (stored > 0) {
    // Files put on a disk only were counted where they went.
    if (fiadFiles) {
      std::fprintf(io.m_err, "tavlin-cli decode: %d FIAD file%s written to '%s'%s\n", stored,
                   stored == 1 ? "" : "s", outDir.c_str(),
                   result.m_failedRecords > 0 ? ", with bad records" : "");
    }
  } else if (!decoded.empty()) {
    Complain(command, "the file found on '" + input + "' could not be written", io);
  } else if (!cut.empty()) {
    // Said above.
  } else {
    Complain(command, "no file was found on '" + input + "'", io);
  }
  if (stored == 0) status = std::max(status, kExitFailed);
  // What the window would suggest, in the command line's words.
  if (const std::string hint = AfterRunHint(result, kHintWords); !hint.empty() && !cutSaid) {
    Complain(command, hint, io);
  }
  return unreadable ? kExitUsage : status;
}

constexpr std::array<OptionUse, 6> kOptions = {{
    {Option::Output, "DIR", "the folder for the FIAD files (default .)"},
    {Option::Disk, "IMAGE", kDiskHelp},
    {Option::Log, "FILE", "also write the log, with its CR LF line ends"},
    {Option::Overwrite, "",
     "replace FIAD files, files on the disk and a log that are already there"},
    {Option::Channel, "CHANNEL", kChannelHelp},
    {Option::Csw, "FILE", kCswHelp},
}};

}  // namespace

const Command& DecodeCommand() {
  static const Command command{
      "decode",
      "convert a cassette recording (WAV) into FIAD files",
      "RECORDING [-o DIR] [--disk IMAGE] [--log FILE] [--csw FILE] [--overwrite] "
      "[--channel CHANNEL] [TUNING...]",
      "Converts a recording of a TI-99/4A cassette exactly as the Start button\n"
      "does (without Debug): every file found on the recording is written as\n"
      "DIR/NAME.FIAD (TAPE1, TAPE2, ..., however many; the window's FIAD list\n"
      "holds 32). The conversion log is printed as it grows (unless --log names\n"
      "standard output, -); a progress bar is shown when standard error is a\n"
      "terminal. Files already in DIR are not replaced unless --overwrite is\n"
      "given: the command then stops before writing anything. With --disk IMAGE\n"
      "the files go onto that disk image instead (and into DIR as well when -o is\n"
      "given); a DSDD disk is made when there is none.\n"
      "\n"
      "An 8-bit, 44100 Hz, mono WAV is read as it is. Any other recording (WAV of\n"
      "any sample size or rate, AIFF, FLAC, Ogg, MP3; up to 8 channels) is first\n"
      "converted into that form, and the log starts with a line that says from\n"
      "what. A TZX or CSW tape file is read from its pulses, each file's clock\n"
      "set by its leader (a TZX of other pulse units reads as well).\n"
      "\n"
      "A recording that starts right at its leader may need --skip-time 0. After a\n"
      "run that stores nothing, ends inside a file or leaves records BAD, a hint on\n"
      "standard error says what to try.\n",
      kOptions,
      TuningUse::All,
      "recording",
      "",
      "Exit status: 0 at least one file stored and every record read, 1 a record\n"
      "failed in both copies, a data mark was lost, the recording ends inside a\n"
      "file or breaks off (it is decoded up to the break), a file could not be\n"
      "written or no file was found, 2 bad usage, an unreadable or unaccepted\n"
      "recording (also one that cannot be read to its end: the files found before\n"
      "are written), or an output that is already there or cannot be written to.\n",
      RunDecode};
  return command;
}

}  // namespace tavlin::cli
