#include "FiadInput.h"

#include "ConsoleHost.h"
#include "Output.h"
#include "session/Session.h"
#include "session/OpenCommand.h"

namespace tavlin::cli {

int LoadFiadInput(const Command& command, Session& session, const std::string& path,
                  const Streams& io) {
  const OpenResult opened = TestOpenFile(session.m_fiads, path);
  switch (opened.m_kind) {
    case OpenKind::Unreadable:
      Complain(command, "cannot read '" + path + "': " + opened.m_reason, io);
      return -1;
    case OpenKind::Wav:
      Complain(command, "'" + path + "' is a recording already, not a FIAD file", io);
      return -1;
    case OpenKind::Rejected:
      Complain(command, "'" + path + "' is not a FIAD file: " + opened.m_reason, io);
      return -1;
    case OpenKind::Fiad:
      break;
  }
  // A fresh session holds no other FIAD, so no name question comes up.
  ConsoleHost host(io, false);
  return AddWorkSlotToList(session.m_fiads, session.m_log, host, opened.m_recordCount);
}

}  // namespace tavlin::cli
