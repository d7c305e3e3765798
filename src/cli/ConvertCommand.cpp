// tavlin-cli convert: a recording of any format as the 8-bit, 44100 Hz, mono
// WAV the decoder reads, byte for byte the image a run walks.

#include <array>

#include "Commands.h"
#include "ConsoleHost.h"
#include "Output.h"
#include "RecordingInput.h"

namespace tavlin::cli {

namespace {

int RunConvert(const Options& options, const Streams& io) {
  const Command& command = ConvertCommand();
  if (!CheckOutput(command, options.m_output, options, io)) return kExitUsage;
  ConsoleHost host(io);
  RecordingInput recording;
  if (!LoadRecording(command, options.m_inputs.front(), options, host, io, recording, true)) {
    return kExitUsage;
  }
  const ConvertedRecording& converted = recording.m_converted;
  if (const int written = WriteOutput(command, options.m_output, *converted.m_image, options, io);
      written != kExitOk) {
    return written;
  }
  // Beside a recording written to standard output, the line goes to standard error.
  const bool toOut = IsStandardOutput(options.m_output);
  std::fprintf(toOut ? io.m_err : io.m_out, "%s", converted.m_logLine.c_str());
  const bool shown = FinishStandardOutput(command, io);
  // A recording that breaks off is converted up to the break, and that is
  // no success.
  if (!converted.m_warning.empty()) {
    Complain(command, "'" + options.m_inputs.front() + "': " + converted.m_warning, io);
    return kExitFailed;
  }
  return shown ? kExitOk : kExitFailed;
}

constexpr std::array<OptionUse, 3> kOptions = {{
    {Option::Output, "OUT.wav", "the WAV to write"},
    {Option::Overwrite, "", "replace OUT.wav when it is already there"},
    {Option::Channel, "CHANNEL", kChannelHelp},
}};

}  // namespace

const Command& ConvertCommand() {
  static const Command command{
      "convert",
      "write any recording as the 8-bit, 44100 Hz, mono WAV that decode reads",
      "RECORDING -o OUT.wav [--overwrite] [--channel CHANNEL]",
      "Converts a recording of any format Tavlin reads (WAV of any sample size or\n"
      "rate, AIFF, FLAC, Ogg, MP3; up to 8 channels) into an 8-bit, 44100 Hz, mono\n"
      "WAV: one channel, resampled, a quiet recording brought up to a -1 dBFS peak.\n"
      "It is the very image that decode and the window's Start read. The line that\n"
      "says what was converted is printed.\n",
      kOptions,
      TuningUse::None,
      "recording",
      "where to? (-o OUT.wav)",
      "Exit status: 0 written, 1 the WAV could not be written or the recording\n"
      "breaks off (it is converted up to the break), 2 bad usage, an input that is\n"
      "not a recording Tavlin reads, or an output that is already there.\n",
      RunConvert};
  return command;
}

}  // namespace tavlin::cli
