#include "archive/CswSignal.h"

#include <array>
#include <string_view>
#include <vector>

namespace tavlin {

namespace {

constexpr std::string_view kSignature = "Compressed Square Wave";
constexpr uint8_t kTerminator = 0x1A;
constexpr uint8_t kMajor = 2;
constexpr uint8_t kMinor = 0;
constexpr uint8_t kRle = 1;  // compression: plain run lengths
constexpr size_t kApplicationBytes = 16;
constexpr int64_t kPulseCountAt = 0x1D;
constexpr int64_t kFlagsAt = 0x22;

std::array<uint8_t, 4> Long(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
          static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

}  // namespace

CswV2Writer::CswV2Writer(ScratchFile& out, uint32_t sampleRate, std::string_view application)
    : m_out(out) {
  std::vector<uint8_t> header(kSignature.begin(), kSignature.end());
  header.push_back(kTerminator);
  header.push_back(kMajor);
  header.push_back(kMinor);
  const auto rate = Long(sampleRate);
  header.insert(header.end(), rate.begin(), rate.end());
  header.insert(header.end(), 4, 0);  // the pulse count, known at the end
  header.push_back(kRle);
  header.push_back(0);  // flags: bit 0 the first pulse's level, known at the end
  header.push_back(0);  // no header extension
  const std::string_view name = application.substr(0, kApplicationBytes);
  header.insert(header.end(), name.begin(), name.end());
  header.insert(header.end(), kApplicationBytes - name.size(), 0);
  Append(header);
}

void CswV2Writer::Append(std::span<const uint8_t> bytes) {
  if (!m_written) return;
  m_written = m_out.Append(bytes);
}

void CswV2Writer::Pulse(uint32_t samples) {
  ++m_pulses;
  // A pulse of 1..255 samples is one byte; a longer one is 0 and its length.
  if (samples <= 0xFF) {
    const uint8_t length = static_cast<uint8_t>(samples == 0 ? 1 : samples);
    Append(std::span(&length, 1));
    return;
  }
  const auto length = Long(samples);
  const uint8_t zero = 0;
  Append(std::span(&zero, 1));
  Append(length);
}

Outcome CswV2Writer::Finish(bool firstHigh) {
  if (!m_written) return m_written;
  if (Outcome put = m_out.WriteAt(kPulseCountAt, Long(m_pulses)); !put) return put;
  const uint8_t flags = firstHigh ? 1 : 0;
  return m_out.WriteAt(kFlagsAt, std::span(&flags, 1));
}

}  // namespace tavlin
