#include "core/Session.h"

#include "core/Host.h"

namespace tavlin {

std::unique_ptr<Session> CreateSession() {
  auto session = std::make_unique<Session>();
  session->m_tape.m_block.m_errorList.reserve(256 * 5);
  session->m_fiads.m_items.reserve(kFiadCapacity);
  LoadTemplates(session->m_settings, session->m_templates);
  return session;
}


}  // namespace tavlin
