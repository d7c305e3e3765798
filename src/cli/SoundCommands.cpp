// tavlin-cli capture, play and devices: the sound card. capture records a
// tape from an input into a FLAC master while Recover reads it, writing each
// file it finds as a FIAD as soon as the file ends; play sends FIADs (or
// program texts, tokenised) to an output as the tape the computer reads;
// devices lists both.

#include <signal.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <thread>

#include "Commands.h"
#include "ConsoleHost.h"
#include "FiadInput.h"
#include "Output.h"
#include "device/PulseSound.h"
#include "device/TapePlayer.h"
#include "fiad/FiadFile.h"
#include "session/CaptureCommand.h"
#include "session/PlayCommand.h"
#include "session/RecoverCommand.h"
#include "session/Session.h"

namespace tavlin::cli {

namespace {

namespace fs = std::filesystem;

constexpr auto kStepPause = std::chrono::milliseconds(50);

// Ctrl+C (or a kill) ends the work the way Stop does: the signals are held
// back while it runs and looked for between two steps, so whatever was
// captured is finished and written. The old mask comes back at the end.
class StopSignals {
 public:
  StopSignals() {
    sigemptyset(&m_set);
    sigaddset(&m_set, SIGINT);
    sigaddset(&m_set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &m_set, &m_old);
  }
  ~StopSignals() { pthread_sigmask(SIG_SETMASK, &m_old, nullptr); }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  bool Asked() {
    timespec none{};
    return sigtimedwait(&m_set, nullptr, &none) > 0;
  }

 private:
  sigset_t m_set{};
  sigset_t m_old{};
};

// A line on standard error that is written over, when it is a terminal.
class StatusLine {
 public:
  explicit StatusLine(const Streams& io) : m_io(io), m_shown(isatty(fileno(io.m_err)) != 0) {}
  void Show(const std::string& text) {
    if (!m_shown) return;
    std::fprintf(m_io.m_err, "\r%-78.78s", text.c_str());
    std::fflush(m_io.m_err);
    m_dirty = true;
  }
  void Clear() {
    if (!m_dirty) return;
    std::fprintf(m_io.m_err, "\r%78s\r", "");
    std::fflush(m_io.m_err);
    m_dirty = false;
  }

 private:
  const Streams& m_io;
  bool m_shown;
  bool m_dirty = false;
};

std::string Decibels(double db) {
  char text[16];
  std::snprintf(text, sizeof text, "%.0f dB", db);
  return text;
}

// DIR/capture-YYYYMMDD-HHMMSS.flac: a new name for every capture.
std::string DefaultMaster(const std::string& folder) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char name[64];
  std::strftime(name, sizeof name, "capture-%Y%m%d-%H%M%S.flac", &local);
  return (fs::path(folder) / name).string();
}

int RunCapture(const Options& options, const Streams& io) {
  const Command& command = CaptureCommand();
  const std::string outDir = options.m_output.empty() ? "." : options.m_output;
  if (!PrepareFolder(command, outDir, io)) return kExitUsage;
  const std::string master = options.m_master.empty() ? DefaultMaster(outDir) : options.m_master;
  if (!CheckOutput(command, master, options, io)) return kExitUsage;

  std::unique_ptr<SoundSystem> sound;
  std::unique_ptr<CaptureStream> stream;
  Outcome opened = ConnectPulseSound(sound);
  if (opened) opened = sound->OpenCapture(options.m_device, stream);
  if (!opened) {
    Complain(command, opened.Message(), io);
    return kExitUsage;
  }

  const std::unique_ptr<Session> session = CreateSession();
  ConsoleHost host(io);
  int status = kExitOk;
  // Every file is written as soon as it ends: a capture that is cut short
  // keeps what it found.
  const TakeStoredFiad write = [&](const FiadSlot& stored, const std::string& name) {
    const std::string path = (fs::path(outDir) / (name + ".FIAD")).string();
    if (!CheckOutput(command, path, options, io)) {
      status = std::max(status, kExitUsage);
      return;
    }
    status =
        std::max(status, WriteOutput(command, path, FiadFileBytes(stored.m_fiad), options, io));
  };
  CaptureOptions capture;
  capture.m_masterPath = master;
  capture.m_replaceMaster = options.m_overwrite;
  capture.m_maxSeconds = options.m_seconds;
  capture.m_silenceSeconds = options.m_untilSilence;
  capture.m_channel = options.m_channel;

  StopSignals signals;  // before the capture's thread starts, which inherits the mask
  CaptureRun run(*session, host, *stream, capture, write);
  if (Outcome begun = run.Begin(); !begun) {
    Complain(command, begun.Message(), io);
    return kExitUsage;
  }
  StatusLine line(io);
  while (run.Step()) {
    if (signals.Asked()) run.Stop();
    const LevelReading level = run.Live().Level();
    line.Show(SecondsText(run.Live().Seconds()) + "  peak " + Decibels(level.m_peakDb) + "  " +
              std::string(LevelHintText(level.m_hint)));
    std::this_thread::sleep_for(kStepPause);
  }
  line.Clear();
  const CaptureResult& result = run.Finish();
  host.ClearBar();
  if (!FinishStandardOutput(command, io)) status = std::max(status, kExitFailed);
  if (!result.m_error.empty() || !result.m_master || !run.AllGood()) {
    status = std::max(status, kExitFailed);
  }
  return status;
}

int RunPlay(const Options& options, const Streams& io) {
  const Command& command = PlayCommand();
  const std::unique_ptr<Session> session = CreateSession();
  session->m_settings.m_recognitionMethod = options.m_settings.m_recognitionMethod;
  std::vector<int> slots;
  for (const std::string& input : options.m_inputs) {
    const int slot = LoadFiadInput(command, *session, input, io);
    if (slot < 0) return kExitUsage;
    slots.push_back(slot);
  }
  TapeModel tape;
  if (Outcome made = PlayTapeOf(session->m_fiads, slots, tape); !made) {
    Complain(command, made.Message(), io);
    return kExitUsage;
  }
  std::unique_ptr<SoundSystem> sound;
  std::unique_ptr<PlaybackStream> stream;
  Outcome opened = ConnectPulseSound(sound);
  if (opened) opened = sound->OpenPlayback(options.m_device, TapePlayFormat(), stream);
  if (!opened) {
    Complain(command, opened.Message(), io);
    return kExitUsage;
  }

  StopSignals signals;
  TapePlayer player(*stream, PlayWaveTable(session->m_settings), tape);
  player.Start();
  StatusLine line(io);
  while (player.Running()) {
    if (signals.Asked()) player.Stop();
    line.Show(ClockText(player.PlayedSeconds()) + " of " + ClockText(player.TotalSeconds()) + ", " +
              ClockText(player.TotalSeconds() - player.PlayedSeconds()) + " left  peak " +
              Decibels(player.LevelDb()));
    std::this_thread::sleep_for(kStepPause);
  }
  const Outcome played = player.Finish();
  line.Clear();
  if (!played) {
    Complain(command, played.Message(), io);
    return kExitFailed;
  }
  int records = 0;
  for (const TapeFile& file : tape.m_files) records += file.Records();
  std::fprintf(io.m_out, "%s %zu %s (%d records, %s) to '%s'\n",
               player.Stopped() ? "Stopped playing" : "Played", tape.m_files.size(),
               tape.m_files.size() == 1 ? "file" : "files", records,
               ClockText(player.TotalSeconds()).c_str(), stream->DeviceName().c_str());
  int status = player.Stopped() ? kExitFailed : kExitOk;
  if (player.Underruns() > 0) {
    Complain(command, UnderrunText(player.Underruns()), io);
    status = kExitFailed;
  }
  if (!FinishStandardOutput(command, io)) status = kExitFailed;
  return status;
}

void PrintDevices(const char* heading, const std::vector<DeviceInfo>& devices, const Streams& io) {
  std::fprintf(io.m_out, "%s\n", heading);
  if (devices.empty()) std::fprintf(io.m_out, "  (none)\n");
  for (const DeviceInfo& device : devices) {
    std::fprintf(io.m_out, "%s %s\n      %s, %d Hz, %d %s\n", device.m_default ? "  *" : "   ",
                 device.m_name.c_str(), device.m_description.c_str(), device.m_format.m_rate,
                 device.m_format.m_channels,
                 device.m_format.m_channels == 1 ? "channel" : "channels");
  }
}

int RunDevices(const Options&, const Streams& io) {
  const Command& command = DevicesCommand();
  std::unique_ptr<SoundSystem> sound;
  std::vector<DeviceInfo> inputs;
  std::vector<DeviceInfo> outputs;
  Outcome listed = ConnectPulseSound(sound);
  if (listed) listed = sound->ListDevices(DeviceDirection::Input, inputs);
  if (listed) listed = sound->ListDevices(DeviceDirection::Output, outputs);
  if (!listed) {
    Complain(command, listed.Message(), io);
    return kExitUsage;
  }
  std::fprintf(io.m_out, "Sound server: %s (* the default)\n", sound->Name().c_str());
  PrintDevices("Inputs (capture --device NAME):", inputs, io);
  PrintDevices("Outputs (play --device NAME):", outputs, io);
  return FinishStandardOutput(command, io) ? kExitOk : kExitFailed;
}

constexpr std::array<OptionUse, 7> kCaptureOptions = {{
    {Option::Output, "DIR", "the folder for the FIAD files and the master (default .)"},
    {Option::Device, "NAME", "the input to record from (default: the system's default input)"},
    {Option::Seconds, "N", "stop after N seconds of tape (default: no limit)"},
    {Option::UntilSilence, "N",
     "stop after N seconds of silence once a file was found (default 10; 0 never)"},
    {Option::Master, "FILE.flac", "the master recording (default DIR/capture-DATE-TIME.flac)"},
    {Option::Overwrite, "", "replace FIAD files and a master that are already there"},
    {Option::Channel, "CHANNEL",
     "the channel Recover reads: auto (the one that carries the tape's signal, the "
     "default), left, right or mix"},
}};

constexpr std::array<OptionUse, 1> kPlayOptions = {{
    {Option::Device, "NAME", "the output to play into (default: the system's default output)"},
}};

}  // namespace

const Command& CaptureCommand() {
  static const Command command{
      "capture",
      "record a tape from the sound card while Recover reads it",
      "[-o DIR] [--device NAME] [--seconds N] [--until-silence N] [--master FILE.flac] "
      "[--overwrite] [--channel CHANNEL]",
      "Records the tape playing into the sound card's input. Every frame the\n"
      "device sends is written as it arrives to the master, a FLAC file of 16-bit\n"
      "samples at the device's own rate and channels: nothing is dropped, and the\n"
      "master is the archive of the tape. Unlike the other outputs it is written\n"
      "in place as the tape plays, so a capture cut short keeps what it got.\n"
      "Recover reads the signal while it comes\n"
      "in: the log on standard output names each file and each record's verdict\n"
      "as the tape reaches it, and every file is written as DIR/TAPE1.FIAD,\n"
      "TAPE2, ... as soon as it ends.\n"
      "\n"
      "The capture stops on Ctrl+C, after --seconds, or after --until-silence\n"
      "seconds of silence once a file was found. When the device loses frames\n"
      "(its buffer ran over) or the reading falls behind, the log says where;\n"
      "the files that stretch touched are not trusted while the tape plays and\n"
      "are read again from the master at the end. A device that goes away or a\n"
      "full disk stops the capture with a message; what was captured stays in\n"
      "the master and is read. Start, Recover and Debug read the master later as\n"
      "any recording.\n",
      kCaptureOptions,
      TuningUse::None,
      "",
      "",
      "Exit status: 0 every record of every file read and written, 1 a record\n"
      "BAD, no file found, or the capture ended on a failure, 2 bad usage, no\n"
      "sound server or device, or an output already there.\n",
      RunCapture,
      false};
  return command;
}

const Command& PlayCommand() {
  static const Command command{
      "play",
      "play FIAD files into the computer through the sound card",
      "FIAD|PROG.TXT... [--device NAME] [--recognition-method N]",
      "Plays the FIAD files, one after another with 5 seconds of silence between\n"
      "them, into the sound card's output as the tape the computer reads: the\n"
      "same signal 'encode' writes, drawn with the wave shape of\n"
      "--recognition-method. Type OLD CS1 on the computer and answer its prompts\n"
      "before the tape starts. A BASIC program text (plain text whose lines begin\n"
      "with line numbers) is tokenised first and played as its PROGRAM FIAD.\n"
      "Ctrl+C stops. Standard error shows the time played and left on a terminal.\n",
      kPlayOptions,
      TuningUse::RecognitionMethod,
      "FIAD file",
      "",
      "Exit status: 0 the tape was played to its end, 1 it was stopped or the\n"
      "sound card ran dry while it played, 2 bad usage, a file that is not a FIAD\n"
      "(or a program text that does not tokenise), or no sound server or device.\n",
      RunPlay,
      true};
  return command;
}

const Command& DevicesCommand() {
  static const Command command{
      "devices",
      "list the sound card's inputs and outputs",
      "",
      "Lists the inputs capture records from and the outputs play plays into,\n"
      "with the name --device takes, the description, rate and channels; * marks\n"
      "the system's default.\n",
      {},
      TuningUse::None,
      "",
      "",
      "Exit status: 0 listed, 2 no sound server answers.\n",
      RunDevices,
      false};
  return command;
}

}  // namespace tavlin::cli
