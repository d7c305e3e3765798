#include "core/ConversionLog.h"

#include "core/Host.h"

namespace tavlin {

void ConversionLog::Show(Host& host) const { host.ShowLog(m_text); }

void ConversionLog::Reset(Host& host) {
  m_text.assign(kReadyLog);
  Show(host);
}

}  // namespace tavlin
