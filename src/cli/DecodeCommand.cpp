// tavlin-cli decode: a cassette recording converted into FIAD files, exactly
// as the window's Start button converts it (without Debug), with the log on
// standard output as it grows.

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>

#include "Commands.h"
#include "core/AtomicFile.h"
#include "core/Host.h"
#include "core/Session.h"
#include "decode/Conversion.h"
#include "fiad/FiadFile.h"
#include "fiad/OpenCommand.h"

namespace tavlin::cli {

namespace {

constexpr int kBarWidth = 40;

// The console's face for a conversion: the log goes to standard output as it
// grows (CR LF as the terminal's line end), boxes and the progress bar to
// standard error, the bar only when that is a terminal.
class DecodeHost : public Host {
 public:
  explicit DecodeHost(const Streams& io) : m_io(io), m_bar(isatty(fileno(io.m_err)) != 0) {}

  void ShowLog(const std::string& log) override {
    if (log.size() < m_printed) m_printed = 0;  // the log was started again
    size_t end = log.size();
    if (end > m_printed && log[end - 1] == '\r') --end;  // its line feed is yet to come
    if (end == m_printed) return;
    ClearBar();
    std::string text;
    text.reserve(end - m_printed);
    for (size_t i = m_printed; i < end; ++i) {
      if (log[i] == '\r' && i + 1 < log.size() && log[i + 1] == '\n') continue;
      text.push_back(log[i]);
    }
    std::fwrite(text.data(), 1, text.size(), m_io.m_out);
    std::fflush(m_io.m_out);
    m_printed = end;
  }

  void ShowMessage(const std::string& title, const std::string& text) override {
    ClearBar();
    std::string line;
    for (char c : text) {
      if (c != '\r') line.push_back(c == '\n' ? ' ' : c);
    }
    std::fprintf(m_io.m_err, "%s: %s\n", title.c_str(), line.c_str());
  }

  void SetProgress(int percent) override { DrawBar("Decoding", percent); }
  void OpenProgressWindow(const std::string& title, int maximum) override {
    m_windowTitle = title;
    m_windowMaximum = maximum > 0 ? maximum : 1;
  }
  void SetProgressWindow(int value) override {
    DrawBar(m_windowTitle.c_str(), value * 100 / m_windowMaximum);
  }

  // Removes the bar, at the end of the run.
  void ClearBar() {
    if (!m_barShown) return;
    std::fputs("\r\033[K", m_io.m_err);
    std::fflush(m_io.m_err);
    m_barShown = false;
    m_lastPercent = -1;
  }

 private:
  void DrawBar(const char* label, int percent) {
    if (!m_bar) return;
    percent = std::clamp(percent, 0, 100);
    if (m_barShown && percent == m_lastPercent) return;
    const int filled = percent * kBarWidth / 100;
    std::fprintf(m_io.m_err, "\r%-11s [%s%s] %3d%%", label, std::string(filled, '#').c_str(),
                 std::string(kBarWidth - filled, '.').c_str(), percent);
    std::fflush(m_io.m_err);
    m_barShown = true;
    m_lastPercent = percent;
  }

  const Streams& m_io;
  const bool m_bar;
  bool m_barShown = false;
  int m_lastPercent = -1;
  size_t m_printed = 0;
  std::string m_windowTitle;
  int m_windowMaximum = 100;
};

struct DecodeArgs {
  std::string m_wavPath;
  std::string m_outDir = ".";
  std::string m_logPath;
  TuningSettings m_settings;
  std::optional<float> m_volumeUpper;
  std::optional<float> m_volumeLower;
};

// A whole number in [low, high].
bool ParseInteger(const std::string& text, int low, int high, int& value) {
  const char* end = text.data() + text.size();
  const auto [rest, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && rest == end && value >= low && value <= high;
}

// A volume level as the Tuning dialog's spin box gives it: a whole number of
// hundredths from 0 to 300, here written as a decimal (0.9, 1.25, -0.9).
bool ParseLevel(const std::string& text, bool negative, float& level) {
  double value = 0.0;
  const char* end = text.data() + text.size();
  const auto [rest, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || rest != end || !std::isfinite(value)) return false;
  if (negative) value = -value;
  const double hundredths = value * 100.0;
  const double whole = std::round(hundredths);
  if (std::fabs(hundredths - whole) > 1e-6 || whole < 0.0 || whole > 300.0) return false;
  const float spin = static_cast<float>(whole);
  level = negative ? -(spin / 100.0f) : spin / 100.0f;
  return true;
}

struct IntegerOption {
  const char* m_name;
  int m_low;
  int m_high;
  void (*m_set)(TuningSettings&, int);
};

// The tuning options, with the ranges the Tuning dialog offers.
constexpr IntegerOption kIntegerOptions[] = {
    {"--skip-time", 0, 20, [](TuningSettings& s, int v) { s.m_skipTime = static_cast<int8_t>(v); }},
    {"--time-threshold", 0, 12,
     [](TuningSettings& s, int v) { s.m_timeThreshold = static_cast<int8_t>(v); }},
    {"--forward-detection-start", 2, 14,
     [](TuningSettings& s, int v) { s.m_forwardDetectionStart = static_cast<int8_t>(v); }},
    {"--tolerance", 40, 600,
     [](TuningSettings& s, int v) { s.m_tolerance = static_cast<int16_t>(v); }},
    {"--detection-method", 1, 5,
     [](TuningSettings& s, int v) { s.m_detectionMethod = static_cast<int8_t>(v); }},
    {"--recognition-method", 1, 6,
     [](TuningSettings& s, int v) { s.m_recognitionMethod = static_cast<int8_t>(v); }},
    {"--dc-offset", 20, 230,
     [](TuningSettings& s, int v) { s.m_dcOffset = static_cast<int16_t>(v); }},
};

// Returns -1 when the arguments are good, else the exit status after a usage
// message.
int ParseDecodeArgs(const Args& args, const Streams& io, DecodeArgs& parsed) {
  const Command& command = DecodeCommand();
  for (size_t k = 0; k < args.size(); ++k) {
    std::string arg = args[k];
    std::optional<std::string> value;
    if (arg.starts_with("--") && arg.find('=') != std::string::npos) {
      value = arg.substr(arg.find('=') + 1);
      arg = arg.substr(0, arg.find('='));
    }
    auto takeValue = [&]() -> bool {
      if (value) return true;
      if (k + 1 >= args.size()) return false;
      value = args[++k];
      return true;
    };

    if (arg == "-o" || arg == "--output") {
      if (!takeValue()) return UsageError(command, arg + " needs a folder", io);
      parsed.m_outDir = *value;
      continue;
    }
    if (arg == "--log") {
      if (!takeValue()) return UsageError(command, "--log needs a file name", io);
      parsed.m_logPath = *value;
      continue;
    }
    if (arg == "--volume-upper" || arg == "--volume-lower") {
      const bool lower = arg == "--volume-lower";
      float level = 0.0f;
      if (!takeValue() || !ParseLevel(*value, lower, level)) {
        return UsageError(command,
                          arg + (lower ? " takes -3.00 to 0.00" : " takes 0.00 to 3.00") +
                              " in hundredths" + (value ? ", not '" + *value + "'" : ""),
                          io);
      }
      (lower ? parsed.m_volumeLower : parsed.m_volumeUpper) = level;
      continue;
    }
    const IntegerOption* option = nullptr;
    for (const IntegerOption& candidate : kIntegerOptions) {
      if (arg == candidate.m_name) option = &candidate;
    }
    if (option != nullptr) {
      int number = 0;
      if (!takeValue() || !ParseInteger(*value, option->m_low, option->m_high, number)) {
        return UsageError(command,
                          arg + " takes " + std::to_string(option->m_low) + " to " +
                              std::to_string(option->m_high) +
                              (value ? ", not '" + *value + "'" : ""),
                          io);
      }
      option->m_set(parsed.m_settings, number);
      continue;
    }
    if (arg.size() > 1 && arg[0] == '-')
      return UsageError(command, "unknown option '" + arg + "'", io);
    if (!parsed.m_wavPath.empty()) return UsageError(command, "only one recording, please", io);
    parsed.m_wavPath = arg;
  }
  if (parsed.m_wavPath.empty()) return UsageError(command, "which recording?", io);
  if (parsed.m_volumeUpper.has_value() != parsed.m_volumeLower.has_value()) {
    return UsageError(command, "give --volume-upper and --volume-lower together", io);
  }
  if (parsed.m_volumeUpper) {
    parsed.m_settings.m_autoVolume = false;
    parsed.m_settings.m_volumeUpper = *parsed.m_volumeUpper;
    parsed.m_settings.m_volumeLower = *parsed.m_volumeLower;
  }
  return -1;
}

int RunDecode(const Args& args, const Streams& io) {
  DecodeArgs parsed;
  if (const int status = ParseDecodeArgs(args, io, parsed); status >= 0) return status;

  const std::unique_ptr<Session> session = CreateSession();
  const char* in = parsed.m_wavPath.c_str();
  const OpenResult opened = TestOpenFile(session->m_fiads, parsed.m_wavPath);
  if (opened.m_kind == OpenKind::Unreadable) {
    std::fprintf(io.m_err, "tavlin-cli decode: cannot read '%s': %s\n", in,
                 opened.m_reason.c_str());
    return kExitUsage;
  }
  if (opened.m_kind != OpenKind::Wav) {
    std::fprintf(io.m_err,
                 "tavlin-cli decode: '%s' is not an 8-bit, 44100 Hz, mono WAV recording%s%s\n", in,
                 opened.m_reason.empty() ? "" : ": ", opened.m_reason.c_str());
    return kExitUsage;
  }
  namespace fs = std::filesystem;
  std::error_code error;
  fs::create_directories(parsed.m_outDir, error);
  if (!fs::is_directory(parsed.m_outDir)) {
    std::fprintf(io.m_err, "tavlin-cli decode: '%s' is not a folder that can be written to\n",
                 parsed.m_outDir.c_str());
    return kExitUsage;
  }

  session->m_settings = parsed.m_settings;
  session->m_run.m_wavPath = parsed.m_wavPath;
  session->m_run.m_gatherDebug = false;
  DecodeHost host(io);
  const RunResult result = RunConversion(*session, host);
  host.ClearBar();
  if (result.m_end == RunEnd::FileError) return kExitUsage;

  bool failed = result.m_failedRecords > 0 || result.m_end == RunEnd::LostDataMark;
  int stored = 0;
  for (int slot = 1; slot <= kFiadCapacity; ++slot) {
    const FiadSlot& fiad = session->m_fiads.m_slots[slot];
    if (!fiad.m_used) continue;
    const std::string name = SlotName(session->m_fiads, slot);
    const std::string path = (fs::path(parsed.m_outDir) / (name + ".FIAD")).string();
    if (const Outcome written = WriteFiadFile(fiad, path); !written) {
      std::fprintf(io.m_err, "tavlin-cli decode: %s\n", written.Message().c_str());
      failed = true;
      continue;
    }
    ++stored;
  }
  if (!parsed.m_logPath.empty()) {
    const std::string& log = session->m_log;
    const Outcome written = WriteFileAtomically(
        parsed.m_logPath, std::span(reinterpret_cast<const uint8_t*>(log.data()), log.size()));
    if (!written) {
      std::fprintf(io.m_err, "tavlin-cli decode: %s\n", written.Message().c_str());
      failed = true;
    }
  }
  if (stored < result.m_filesFinished) failed = true;  // the FIAD list was full
  if (stored == 0) {
    std::fprintf(io.m_err, "tavlin-cli decode: no file was found on '%s'\n", in);
    return kExitFailed;
  }
  std::fprintf(io.m_err, "tavlin-cli decode: %d FIAD file%s written to '%s'%s\n", stored,
               stored == 1 ? "" : "s", parsed.m_outDir.c_str(),
               result.m_failedRecords > 0 ? ", with bad records" : "");
  return failed ? kExitFailed : kExitOk;
}

}  // namespace

const Command& DecodeCommand() {
  static const Command command{
      "decode", "convert a cassette recording (WAV) into FIAD files",
      "usage: tavlin-cli decode WAV [-o DIR] [--log FILE] [TUNING...]\n"
      "\n"
      "Converts an 8-bit, 44100 Hz, mono WAV recording of a TI-99/4A cassette\n"
      "exactly as the Start button does (without Debug): every file found on the\n"
      "recording is written as DIR/NAME.FIAD (TAPE1, TAPE2, ...). The conversion\n"
      "log is printed as it grows; a progress bar is shown when standard error is\n"
      "a terminal.\n"
      "\n"
      "  -o DIR                        the folder for the FIAD files (default .)\n"
      "  --log FILE                    also write the log, with its CR LF line ends\n"
      "\n"
      "Tuning, as the Tuning dialog offers it (defaults in brackets):\n"
      "  --skip-time N                 0..20 seconds skipped at each file search [4]\n"
      "  --time-threshold N            0..12 samples of slack around a cell [4]\n"
      "  --forward-detection-start N   2..14, Wave Midpoint only [6]\n"
      "  --tolerance N                 40..600, template-tail detection [90]\n"
      "  --detection-method N          1 Natural, 2 Sine, 3 Square, 4 Triangle,\n"
      "                                5 Wave Midpoint [5]\n"
      "  --recognition-method N        1 Natural, 2 Sine, 3 Square, 4 Triangle 1,\n"
      "                                5 Triangle 2, 6 DC Offset [2]\n"
      "  --dc-offset N                 20..230, the DC Offset level [128]\n"
      "  --volume-upper X --volume-lower X\n"
      "                                fixed levels, 0.00..3.00 and -3.00..0.00,\n"
      "                                instead of measuring them (Auto)\n"
      "\n"
      "A recording that starts right at its leader may need --skip-time 0.\n"
      "\n"
      "Exit status: 0 at least one file stored and every record read, 1 a record\n"
      "failed in both copies, a data mark was lost, a file could not be written or\n"
      "no file was found, 2 bad usage or an unreadable or unaccepted recording.\n",
      RunDecode};
  return command;
}

}  // namespace tavlin::cli
