#include "FiadInput.h"

#include "ConsoleHost.h"
#include "Output.h"
#include "session/OpenCommand.h"
#include "session/Session.h"

namespace tavlin::cli {

int LoadFiadInput(const Command& command, Session& session, const std::string& path,
                  const Streams& io) {
  OpenResult opened = TestOpenFile(path);
  switch (opened.m_kind) {
    case OpenKind::Unreadable:
      Complain(command, "cannot read '" + path + "': " + opened.m_reason, io);
      return -1;
    case OpenKind::Wav:
      Complain(command, "'" + path + "' is a recording already, not a FIAD file", io);
      return -1;
    case OpenKind::Rejected:
      if (opened.m_format.empty() || opened.m_format == kFiadFormatName) {
        Complain(command, "'" + path + "' is not a FIAD file: " + opened.m_reason, io);
      } else if (opened.m_reason.find('\n') == std::string::npos) {
        // Taken by a format, but of no use (a text that does not tokenise).
        Complain(command,
                 "'" + path + "' cannot be opened as a " + opened.m_format + ": " + opened.m_reason,
                 io);
      } else {
        Complain(command, "'" + path + "' cannot be opened as a " + opened.m_format + ":", io);
        ComplainLines(command, "", opened.m_reason, io);
      }
      return -1;
    case OpenKind::Fiad:
      break;
  }
  if (opened.m_fiads.size() > 1) {
    Complain(command,
             "'" + path + "' is " + TiFilesNoun(opened) + " of " +
                 std::to_string(opened.m_fiads.size()) +
                 " files; take one off it with 'tavlin-cli disk extract' first",
             io);
    return -1;
  }
  // What the file gave besides (a program text's warnings).
  ComplainLines(command, "warning: ", opened.m_note, io);
  // A fresh session holds no other FIAD, so no name question comes up.
  ConsoleHost host(io, false);
  return AddFiadToList(session.m_fiads, session.m_log, host, std::move(opened.m_fiads.front()));
}

}  // namespace tavlin::cli
