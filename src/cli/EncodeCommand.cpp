// tavlin-cli encode: a FIAD file as a cassette recording, the very WAV that
// the GUI's "Wav (Sound)" save writes.

#include <charconv>
#include <memory>

#include "Commands.h"
#include "core/Host.h"
#include "core/Session.h"
#include "fiad/OpenCommand.h"
#include "synth/SaveWav.h"

namespace tavlin::cli {

namespace {

// The console's face for the core: boxes go to standard error. A fresh
// session holds no other FIAD, so no name question can come up; a question
// would get the empty answer.
class ConsoleHost : public Host {
 public:
  explicit ConsoleHost(const Streams& io) : m_io(io) {}
  void ShowMessage(const std::string& title, const std::string& text) override {
    std::string line;
    for (char c : text) {
      if (c != '\r') line.push_back(c);
    }
    std::fprintf(m_io.m_err, "%s: %s\n", title.c_str(), line.c_str());
  }

 private:
  const Streams& m_io;
};

struct EncodeArgs {
  std::string m_fiadPath;
  std::string m_outPath;
  int m_recognitionMethod = TuningSettings{}.m_recognitionMethod;
};

bool ParseMethod(const std::string& text, int& method) {
  const char* end = text.data() + text.size();
  const auto [rest, error] = std::from_chars(text.data(), end, method);
  return error == std::errc() && rest == end && method >= kRecognitionNatural &&
         method <= kRecognitionDcOffset;
}

// Returns -1 when the arguments are good, else the exit status after a usage
// message.
int ParseEncodeArgs(const Args& args, const Streams& io, EncodeArgs& parsed) {
  const Command& command = EncodeCommand();
  for (size_t k = 0; k < args.size(); ++k) {
    const std::string& arg = args[k];
    const bool hasValue = k + 1 < args.size();
    if (arg == "-o" || arg == "--output") {
      if (!hasValue) return UsageError(command, arg + " needs a file name", io);
      parsed.m_outPath = args[++k];
    } else if (arg == "--recognition-method" || arg.starts_with("--recognition-method=")) {
      std::string value;
      if (arg.size() > 20) {
        value = arg.substr(21);
      } else if (hasValue) {
        value = args[++k];
      } else {
        return UsageError(command, "--recognition-method needs a number from 1 to 6", io);
      }
      if (!ParseMethod(value, parsed.m_recognitionMethod)) {
        return UsageError(command, "--recognition-method takes 1 to 6, not '" + value + "'", io);
      }
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageError(command, "unknown option '" + arg + "'", io);
    } else if (parsed.m_fiadPath.empty()) {
      parsed.m_fiadPath = arg;
    } else {
      return UsageError(command, "only one FIAD file, please", io);
    }
  }
  if (parsed.m_fiadPath.empty()) return UsageError(command, "which FIAD file?", io);
  if (parsed.m_outPath.empty()) return UsageError(command, "where to? (-o OUT.wav)", io);
  return -1;
}

int RunEncode(const Args& args, const Streams& io) {
  EncodeArgs parsed;
  if (const int status = ParseEncodeArgs(args, io, parsed); status >= 0) return status;

  const std::unique_ptr<Session> session = CreateSession();
  session->m_settings.m_recognitionMethod = static_cast<int8_t>(parsed.m_recognitionMethod);
  const char* in = parsed.m_fiadPath.c_str();
  const OpenResult opened = TestOpenFile(session->m_fiads, parsed.m_fiadPath);
  switch (opened.m_kind) {
    case OpenKind::Unreadable:
      std::fprintf(io.m_err, "tavlin-cli encode: cannot read '%s': %s\n", in,
                   opened.m_reason.c_str());
      return kExitUsage;
    case OpenKind::Wav:
      std::fprintf(io.m_err, "tavlin-cli encode: '%s' is a recording already, not a FIAD file\n",
                   in);
      return kExitUsage;
    case OpenKind::Rejected:
      std::fprintf(io.m_err, "tavlin-cli encode: '%s' is not a FIAD file: %s\n", in,
                   opened.m_reason.c_str());
      return kExitUsage;
    case OpenKind::Fiad:
      break;
  }

  // Stored as File > Open stores it, and saved as Save As saves it.
  ConsoleHost host(io);
  const int slot = AddWorkSlotToList(*session, host, opened.m_recordCount);
  if (slot < 0) return kExitFailed;
  const FiadSlot& fiad = session->m_fiads.m_slots[slot];
  const int records = WavRecordCount(fiad);
  const std::string out = WavPathWithExtension(parsed.m_outPath);
  const Outcome saved = SaveWav(session->m_settings, fiad, out);
  if (!saved) {
    std::fprintf(io.m_err, "tavlin-cli encode: %s\n", saved.Message().c_str());
    return records > kMaxTapeRecords ? kExitUsage : kExitFailed;
  }
  std::fprintf(io.m_out, "%s: %d records, %lld bytes\n", out.c_str(), records,
               static_cast<long long>(WavFileLength(records)));
  return kExitOk;
}

}  // namespace

const Command& EncodeCommand() {
  static const Command command{
      "encode", "write a FIAD file as a cassette recording (WAV)",
      "usage: tavlin-cli encode FIAD -o OUT.wav [--recognition-method N]\n"
      "\n"
      "Writes the FIAD file as an 8-bit, 44100 Hz, mono WAV recording that plays\n"
      "back into the TI-99/4A's cassette input: the same file, byte for byte, as\n"
      "Save As > \"Wav (Sound)\" in the window. \".wav\" is added to OUT unless it\n"
      "ends in \".wav\" or \".WAV\". A file that stood under that name is replaced.\n"
      "\n"
      "  -o OUT.wav                the recording to write\n"
      "  --recognition-method N    the wave shape of every bit cell:\n"
      "                            1 Natural, 2 Sine (default), 3 Square,\n"
      "                            4 Triangle 1, 5 Triangle 2, 6 DC Offset (Natural)\n"
      "\n"
      "Exit status: 0 written, 1 the recording could not be written, 2 bad usage,\n"
      "or an input that is unreadable, not a FIAD, or too long for a tape.\n",
      RunEncode};
  return command;
}

}  // namespace tavlin::cli
