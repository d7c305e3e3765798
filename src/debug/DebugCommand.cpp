/*
 * Rebuilds the session's records from the capture before storing them as a FIAD, directly or once
 * the Debug window returns true.
 */
#include "debug/DebugCommand.h"

#include "core/Host.h"
#include "core/Session.h"
#include "debug/Capture.h"

namespace tavlin {

void StoreCapture(Session& session, Host& host) {
  RestoreCapturedRecords(session);
  StoreConvertedFiad(session, host);
}

void RunDebugCommand(Session& session, Host& host) {
  if (host.RunDebugWindow(false)) StoreCapture(session, host);
}

}  // namespace tavlin
