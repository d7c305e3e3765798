#include "session/Session.h"

#include "core/Host.h"
#include "debug/Capture.h"
#include "session/Conversion.h"

namespace tavlin {

std::unique_ptr<Session> CreateSession() {
  // Every member says its start-up value; `new Session` (not Session()) does
  // not zero the whole object once more before.
  std::unique_ptr<Session> session(new Session);
  session->m_tape.m_block.m_errorList.reserve(256 * 5);
  session->m_fiads.m_items.reserve(kFiadCapacity);
  LoadTemplates(session->m_settings, session->m_templates);
  return session;
}

RepairBench RepairBenchOf(Session& session) {
  return RepairBench{session.m_repair,   session.m_capture,   session.m_decoder,
                     session.m_settings, session.m_templates, session.m_tape};
}

ConvertedName ConvertedNameOf(const Session& session) {
  // The recording's name without its extension, cut to what a FIAD name holds,
  // so the offered answer is one the question accepts.
  std::string_view stem = FileNamePart(session.m_run.m_wavPath);
  const size_t dot = stem.rfind('.');
  if (dot != std::string_view::npos && dot > 0) stem = stem.substr(0, dot);
  std::string offered(stem.substr(0, kFiadNameLength));
  if (offered.empty()) offered = "TAPE";
  return ConvertedName{session.m_run.m_gatherDebug, std::move(offered)};
}

int StoreSessionCapture(Session& session, Host& host) {
  return StoreCapture(session.m_capture, session.m_tape, session.m_fiads, session.m_log, host,
                      ConvertedNameOf(session));
}

void DebugCommand(Session& session, Host& host) {
  if (host.RunDebugWindow(false)) StoreSessionCapture(session, host);
}

}  // namespace tavlin
