#include "core/Session.h"

#include "core/Host.h"

namespace tavlin {

std::unique_ptr<Session> CreateSession() {
  auto session = std::make_unique<Session>();
  session->m_log.reserve(1 << 16);
  session->m_tape.m_block.m_errorList.reserve(256 * 5);
  session->m_fiads.m_items.reserve(kFiadCapacity);
  LoadTemplates(session->m_settings, session->m_templates);
  return session;
}

void AppendLog(Session& session, std::string_view text) { session.m_log.append(text); }

void ShowLog(Session& session, Host& host) { host.ShowLog(session.m_log); }

void ResetLog(Session& session, Host& host) {
  session.m_log.assign(kReadyLog);
  host.ShowLog(session.m_log);
}

}  // namespace tavlin
