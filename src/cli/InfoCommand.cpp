// tavlin-cli info: what the Open command would make of a file: a recording,
// a FIAD, or neither and why.

#include <memory>

#include "Commands.h"
#include "Output.h"
#include "audio/TapeImage.h"
#include "decode/TapeSignal.h"
#include "fiad/FiadList.h"
#include "session/OpenCommand.h"

namespace tavlin::cli {

namespace {

// A FIAD name may hold bytes a terminal would act on (the byte 7 of a TIFILES
// header): those are shown as \xNN.
std::string Printable(const std::string& text) {
  std::string shown;
  for (char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (code >= 32 && code <= 126) {
      shown.push_back(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", code);
      shown += escaped;
    }
  }
  return shown;
}

int RunInfo(const Options& options, const Streams& io) {
  const Command& command = InfoCommand();
  const std::string& path = options.m_inputs.front();
  const auto list = std::make_unique<FiadList>();
  const OpenResult r = TestOpenFile(*list, path);
  switch (r.m_kind) {
    case OpenKind::Unreadable:
      std::fprintf(io.m_err, "tavlin-cli info: cannot read '%s': %s\n", path.c_str(),
                   r.m_reason.c_str());
      return kExitUsage;
    case OpenKind::Rejected:
      if (r.m_recordingReason.empty()) {  // a recording that cannot be converted
        std::fprintf(io.m_err, "tavlin-cli info: '%s' cannot be converted: %s\n", path.c_str(),
                     r.m_reason.c_str());
      } else {
        std::fprintf(io.m_err,
                     "tavlin-cli info: '%s' is neither a recording nor a FIAD: not a recording "
                     "(%s), and as a FIAD %s\n",
                     path.c_str(), r.m_recordingReason.c_str(), r.m_reason.c_str());
      }
      return kExitUsage;
    case OpenKind::Wav:
      if (!r.m_native) {
        const AudioFormat& a = r.m_audio;
        const int64_t samples = TapeImageSamples(a.m_frames, a.m_rate, kSampleRate);
        std::fprintf(io.m_out,
                     "%s: recording of another format, converted when it is read\n"
                     "  format:      %s\n"
                     "  sample rate: %d Hz\n"
                     "  channels:    %d\n"
                     "  length:      %.2f s\n"
                     "  read as:     8-bit, %d Hz, mono: %lld samples from the channel with the\n"
                     "               most signal between 300 and 3000 Hz (--channel to choose)\n",
                     path.c_str(), r.m_audioDescription.c_str(), a.m_rate, a.m_channels,
                     a.Seconds(), kSampleRate, static_cast<long long>(samples));
        return FinishStandardOutput(command, io) ? kExitOk : kExitFailed;
      }
      std::fprintf(io.m_out,
                   "%s: WAV recording\n"
                   "  sample rate: %lld Hz\n"
                   "  bits:        %d\n"
                   "  channels:    %d\n"
                   "  length:      %.2f s\n",
                   path.c_str(), static_cast<long long>(r.m_sampleRate), r.m_bitsPerSample,
                   r.m_channels, r.m_seconds);
      return FinishStandardOutput(command, io) ? kExitOk : kExitFailed;
    case OpenKind::Fiad:
      std::fprintf(io.m_out,
                   "%s: FIAD, %s header\n"
                   "  name:        %s\n"
                   "  records:     %d\n"
                   "  sectors:     %d\n"
                   "  EOF offset:  %d\n",
                   path.c_str(), r.m_tifiles ? "TIFILES" : "plain", Printable(r.m_fiadName).c_str(),
                   r.m_recordCount, r.m_sectors, r.m_eofOffset);
      return FinishStandardOutput(command, io) ? kExitOk : kExitFailed;
  }
  return kExitUsage;
}

}  // namespace

const Command& InfoCommand() {
  static const Command command{
      "info",
      "say whether a file is a recording or a FIAD file",
      "FILE",
      "Tests FILE as File > Open does. For a recording read as it is (8-bit,\n"
      "44100 Hz, mono PCM WAV) it shows the sample rate, bits, channels and length\n"
      "in seconds; for a recording of another format, what it is and what it is\n"
      "read as; for an accepted FIAD file the header kind (plain or TIFILES), the\n"
      "name it would be stored under, the record count, the sector count and the\n"
      "EOF offset. Otherwise it says why the file is neither.\n",
      {},
      TuningUse::None,
      "file",
      "",
      "Exit status: 0 an accepted file, 1 standard output could not be written,\n"
      "2 bad usage, or a file that is unreadable or neither a recording nor a FIAD.\n",
      RunInfo};
  return command;
}

}  // namespace tavlin::cli
