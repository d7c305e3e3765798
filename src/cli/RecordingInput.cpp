#include "RecordingInput.h"

#include "ConsoleHost.h"
#include "Output.h"

namespace tavlin::cli {

bool LoadRecording(const Command& command, const std::string& path, const Options& options,
                   ConsoleHost& host, const Streams& io, RecordingInput& input,
                   bool alwaysConvert) {
  input.m_opened = TestOpenFile(path);
  const OpenResult& opened = input.m_opened;
  switch (opened.m_kind) {
    case OpenKind::Unreadable:
      Complain(command, "cannot read '" + path + "': " + opened.m_reason, io);
      return false;
    case OpenKind::Fiad:
      Complain(command, "'" + path + "' is " + TiFilesNoun(opened) + ", not a recording", io);
      return false;
    case OpenKind::Rejected:
      // A recording libsndfile reads but that cannot be used has no
      // recording reason: its own says why.
      Complain(command,
               "'" + path + "' " +
                   (opened.m_recordingReason.empty()
                        ? "cannot be converted: " + opened.m_reason
                        : "is not a recording Tavlin reads: " + opened.m_recordingReason),
               io);
      return false;
    case OpenKind::Wav:
      break;
  }
  if (opened.m_native && !alwaysConvert) return true;
  host.OpenProgressWindow("Converting", 100);
  input.m_converted = ConvertRecording(path, options.m_channel, [&host](double fraction) {
    host.SetProgressWindow(static_cast<int>(fraction * 100.0));
    return true;
  });
  host.ClearBar();
  if (!input.m_converted.m_outcome) {
    Complain(command,
             "'" + path + "' cannot be converted: " + input.m_converted.m_outcome.Message(), io);
    return false;
  }
  return true;
}

}  // namespace tavlin::cli
