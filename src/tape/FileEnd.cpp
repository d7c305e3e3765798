// The end of a tape file.

#include "tape/FileEnd.h"

#include <string>

#include "core/Host.h"
#include "core/Session.h"
#include "debug/Capture.h"
#include "debug/DebugCommand.h"
#include "decode/Conversion.h"
#include "decode/RunContext.h"

namespace tavlin {

void FinishFile(RunContext& context) {
  Session& session = context.m_session;
  const TapeBlockState& block = session.m_tape.m_block;
  // Shown with the next text the log box shows (the store or the new search).
  session.m_log.Append("\r\nFinished.\r\n");
  if (block.m_errorCount > 0) {
    session.m_log.Append(std::to_string(block.m_errorCount) + " Errors!\r\n");
    session.m_log.Append("Records with errors: " + block.m_errorList + "\r\n");
  }
  ++session.m_run.m_filesFinished;
  StoreDecodedFile(context);
  BeginFileSearch(context);
  if (session.m_run.m_gatherDebug) session.m_run.m_runEndRequest = true;
}

void StoreDecodedFile(RunContext& context) {
  Session& session = context.m_session;
  if (!session.m_run.m_gatherDebug) {
    StoreConvertedFiad(session, context.m_host);
    return;
  }
  CaptureRecords(session);
  if (context.m_host.RunDebugWindow(true)) StoreCapture(session, context.m_host);
  // Otherwise nothing is stored: the capture keeps the records for later scans.
}

}  // namespace tavlin
