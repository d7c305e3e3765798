#include "core/ConversionLog.h"

#include "core/Host.h"

namespace tavlin {

std::string LogName(std::string_view name) {
  std::string shown(name);
  for (char& c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return shown;
}

void ConversionLog::Show(Host& host) const {
  host.ShowLog(m_text);
}

void ConversionLog::Reset(Host& host) {
  m_text.assign(kReadyLog);
  Show(host);
}

}  // namespace tavlin
