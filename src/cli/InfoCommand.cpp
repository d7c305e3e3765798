// tavlin-cli info: what the Open command would make of a file: a recording,
// a FIAD, or neither and why; and which format took it, and why.

#include <algorithm>

#include "Commands.h"
#include "Output.h"
#include "audio/TapeImage.h"
#include "decode/TapeSignal.h"
#include "session/OpenCommand.h"
#include "tapefile/TapeContainer.h"

namespace tavlin::cli {

namespace {

int RunInfo(const Options& options, const Streams& io) {
  const Command& command = InfoCommand();
  const std::string& path = options.m_inputs.front();
  const OpenResult r = TestOpenFile(path);
  // The format that took the file, how sure it was and why.
  const std::string recognised = "  recognised:  " + std::string(ConfidenceName(r.m_confidence)) +
                                 ": " + Printable(r.m_formatReason) + "\n";
  switch (r.m_kind) {
    case OpenKind::Unreadable:
      std::fprintf(io.m_err, "tavlin-cli info: cannot read '%s': %s\n", path.c_str(),
                   r.m_reason.c_str());
      return kExitUsage;
    case OpenKind::Rejected:
      if (const Verdict* taken = r.m_recognition.Best()) {  // taken, but of no use
        // A reason of several lines (a text's errors) goes on one a line.
        std::string reason = r.m_reason;
        for (size_t at = reason.find("\r\n"); at != std::string::npos; at = reason.find("\r\n"))
          reason.replace(at, 2, "\n  ");
        std::fprintf(io.m_err, "tavlin-cli info: '%s' cannot be %s: %s\n", path.c_str(),
                     taken->m_format->m_content == FormatContent::Recording
                         ? "converted"
                         : ("opened as a " + std::string(taken->m_format->m_name)).c_str(),
                     reason.c_str());
      } else {
        std::fprintf(io.m_err, "tavlin-cli info: '%s' is neither a recording nor a %s: %s\n",
                     path.c_str(), TiFileFormatNames().c_str(),
                     RefusalReasons(r.m_recognition, "a recording").c_str());
      }
      return kExitUsage;
    case OpenKind::Wav:
      if (r.m_tapeFile) {
        // A tape file: what it is and its blocks.
        std::fprintf(io.m_out, "%s: %s, read from its pulses\n%s  format:      %s\n", path.c_str(),
                     r.m_format.c_str(), recognised.c_str(), r.m_audioDescription.c_str());
        // How long it plays, each file's clock set by its leader, as it is read.
        ContainerSignal signal;
        if (OpenContainerSignal(path, signal)) {
          std::fprintf(
              io.m_out, "  length:      %.2f s, read against its leaders\n",
              static_cast<double>(signal.m_signal->Length()) / signal.m_signal->SampleRate());
        }
        for (const std::string& block : r.m_blocks) {
          std::fprintf(io.m_out, "  %s\n", Printable(block).c_str());
        }
        return FinishStandardOutput(command, io) ? kExitOk : kExitFailed;
      }
      if (!r.m_native) {
        const AudioFormat& a = r.m_audio;
        const int64_t samples = TapeImageSamples(a.m_frames, a.m_rate, kSampleRate);
        std::fprintf(io.m_out,
                     "%s: %s, converted when it is read\n"
                     "%s"
                     "  format:      %s\n"
                     "  sample rate: %d Hz\n"
                     "  channels:    %d\n"
                     "  length:      %.2f s\n"
                     "  read as:     8-bit, %d Hz, mono: %lld samples from the channel with the\n"
                     "               most signal between 300 and 3000 Hz (--channel to choose)\n",
                     path.c_str(), r.m_format.c_str(), recognised.c_str(),
                     r.m_audioDescription.c_str(), a.m_rate, a.m_channels, a.Seconds(), kSampleRate,
                     static_cast<long long>(samples));
        return FinishStandardOutput(command, io) ? kExitOk : kExitFailed;
      }
      std::fprintf(io.m_out,
                   "%s: %s\n"
                   "%s"
                   "  sample rate: %lld Hz\n"
                   "  bits:        %d\n"
                   "  channels:    %d\n"
                   "  length:      %.2f s\n",
                   path.c_str(), r.m_format.c_str(), recognised.c_str(),
                   static_cast<long long>(r.m_sampleRate), r.m_bitsPerSample, r.m_channels,
                   r.m_seconds);
      return FinishStandardOutput(command, io) ? kExitOk : kExitFailed;
    case OpenKind::Fiad:
      if (r.m_format != kFiadFormatName && r.m_format != kProgramTextFormatName) {
        // A disk image: one line a file.
        std::fprintf(io.m_out, "%s: %s of %zu file%s\n%s", path.c_str(), r.m_format.c_str(),
                     r.m_fiads.size(), r.m_fiads.size() == 1 ? "" : "s", recognised.c_str());
        for (const Fiad& fiad : r.m_fiads) {
          std::string name = Printable(fiad.m_name);
          name.resize(std::max<size_t>(name.size(), 10), ' ');
          std::fprintf(io.m_out, "  %s   %s, %d sectors, EOF offset %d, %d records on a tape\n",
                       name.c_str(), FileTypeText(fiad).c_str(), fiad.m_sectors, fiad.m_eofOffset,
                       TapeRecords(fiad));
        }
        if (!r.m_note.empty()) std::fprintf(io.m_err, "tavlin-cli info: %s", r.m_note.c_str());
        return FinishStandardOutput(command, io) ? kExitOk : kExitFailed;
      }
      for (const Fiad& fiad : r.m_fiads) {
        // A program text is opened as the FIAD it tokenises into.
        const std::string kind =
            r.m_format == kProgramTextFormatName
                ? "tokenised into a FIAD"
                : std::string(fiad.m_kind == FiadHeaderKind::Tifiles ? "TIFILES" : "plain") +
                      " header";
        std::fprintf(io.m_out,
                     "%s: %s, %s\n"
                     "%s"
                     "  name:        %s\n"
                     "  type:        %s\n"
                     "  records:     %d\n"
                     "  sectors:     %d\n"
                     "  EOF offset:  %d\n",
                     path.c_str(), r.m_format.c_str(), kind.c_str(), recognised.c_str(),
                     Printable(fiad.m_name).c_str(), FileTypeText(fiad).c_str(), TapeRecords(fiad),
                     fiad.m_sectors, fiad.m_eofOffset);
      }
      // A program text's warnings (a line number given twice).
      ComplainLines(command, "warning: ", r.m_note, io);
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
      "Tests FILE as File > Open does: every format Tavlin reads is asked, and the\n"
      "surest takes the file. It says which format that is, how sure it was\n"
      "(signature, structure, size or extension) and why. For a recording read as\n"
      "it is (8-bit, 44100 Hz, mono PCM WAV) it shows the sample rate, bits,\n"
      "channels and length in seconds; for a recording of another format, what it\n"
      "is and what it is read as; for a TZX or CSW tape file its version, rate and\n"
      "pulses, and a TZX file's blocks (a run of blocks of one kind in a line); for an accepted "
      "FIAD file the header kind (plain\n"
      "or TIFILES), the name it would be stored under, the file type, the 64-byte\n"
      "records a tape of it carries (as encode writes them), the sector count and\n"
      "the EOF offset; for a disk image each file's name, type, sectors, EOF\n"
      "offset and tape records; for a BASIC program text the same as for the\n"
      "PROGRAM FIAD it tokenises into. Otherwise it gives each format's reason\n"
      "for refusing it.\n",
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
