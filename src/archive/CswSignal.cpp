#include "archive/CswSignal.h"

#include <algorithm>
#include <string_view>

namespace tavlin {

namespace {

constexpr std::string_view kSignature = "Compressed Square Wave";
constexpr uint8_t kTerminator = 0x1A;
constexpr uint8_t kMajor = 2;
constexpr uint8_t kMinor = 0;
constexpr uint8_t kRle = 1;  // compression: plain run lengths
constexpr size_t kApplicationBytes = 16;

void PutLong(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> CswV2File(const SignalPulses& signal, std::string_view application) {
  std::vector<uint8_t> out(kSignature.begin(), kSignature.end());
  out.push_back(kTerminator);
  out.push_back(kMajor);
  out.push_back(kMinor);
  PutLong(out, signal.m_sampleRate);
  PutLong(out, static_cast<uint32_t>(signal.m_pulses.size()));
  out.push_back(kRle);
  out.push_back(signal.m_firstHigh ? 1 : 0);  // flags: bit 0 the first pulse's level
  out.push_back(0);                           // no header extension
  const std::string_view name = application.substr(0, kApplicationBytes);
  out.insert(out.end(), name.begin(), name.end());
  out.insert(out.end(), kApplicationBytes - name.size(), 0);
  // A pulse of 1..255 samples is one byte; a longer one is 0 and its length.
  for (const uint32_t pulse : signal.m_pulses) {
    const uint32_t length = std::max<uint32_t>(pulse, 1);
    if (length <= 0xFF) {
      out.push_back(static_cast<uint8_t>(length));
    } else {
      out.push_back(0);
      PutLong(out, length);
    }
  }
  return out;
}

}  // namespace tavlin
