// The RIFF chunk walk of the Open test.
#include "decode/RiffWave.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "decode/TapeSignal.h"

namespace tavlin {

namespace {

constexpr int kWavFormatPcm = 1;
constexpr int kWavFormatExtensible = 0xFFFE;

// A recording may hold any number of chunks; a file made of tiny chunks ends
// the walk here instead of making Open crawl through it.
constexpr int kMaxChunks = 4096;

uint32_t Little32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
int Little16(const uint8_t* p) {
  return p[0] | p[1] << 8;
}

bool IsChunkId(const uint8_t* p) {
  for (int i = 0; i < 4; ++i) {
    if (p[i] < 32 || p[i] > 126) return false;
  }
  return true;
}

}  // namespace

WavFormat ReadWavFormat(RandomAccessBytes& file) {
  WavFormat result;
  std::array<uint8_t, 12> riff{};
  if (!file.Read(0, riff.data(), 12)) return result;
  if (std::memcmp(riff.data(), "RIFF", 4) != 0 || std::memcmp(riff.data() + 8, "WAVE", 4) != 0) {
    return result;
  }
  result.m_isRiffWave = true;
  bool haveFormat = false;
  bool haveData = false;
  int64_t at = 12;
  for (int chunks = 0; chunks < kMaxChunks && !(haveFormat && haveData); ++chunks) {
    std::array<uint8_t, 8> head{};
    if (!file.Read(at, head.data(), 8)) break;
    if (!IsChunkId(head.data()) && at > 12) {
      // A writer that did not pad an odd-sized chunk: try one byte back.
      if (!file.Read(at - 1, head.data(), 8) || !IsChunkId(head.data())) break;
      --at;
    }
    const int64_t size = Little32(head.data() + 4);
    const int64_t body = at + 8;
    if (!haveFormat && std::memcmp(head.data(), "fmt ", 4) == 0 && size >= 16) {
      std::array<uint8_t, 40> format{};
      const int64_t wanted = std::min<int64_t>(size, 40);
      if (!file.Read(body, format.data(), wanted)) break;
      haveFormat = true;
      result.m_formatTag = Little16(format.data());
      result.m_channels = Little16(format.data() + 2);
      result.m_sampleRate = Little32(format.data() + 4);
      result.m_blockAlign = Little16(format.data() + 12);
      result.m_bitsPerSample = Little16(format.data() + 14);
      // WAVE_FORMAT_EXTENSIBLE names its real format in the first two bytes
      // of its sub-format GUID.
      if (result.m_formatTag == kWavFormatExtensible && wanted >= 26) {
        result.m_formatTag = Little16(format.data() + 24);
      }
    } else if (!haveData && std::memcmp(head.data(), "data", 4) == 0) {
      haveData = true;
      result.m_dataBytes = std::min(size, file.Length() - body);
    }
    at = body + size + (size & 1);
  }
  if (!haveFormat) return result;
  if (result.m_sampleRate > 0 && result.m_blockAlign > 0) {
    result.m_seconds = static_cast<double>(result.m_dataBytes / result.m_blockAlign) /
                       static_cast<double>(result.m_sampleRate);
  }
  return result;
}

bool IsTapeRecording(const WavFormat& r) {
  return r.m_formatTag == kWavFormatPcm && r.m_channels == 1 && r.m_sampleRate == kSampleRate &&
         r.m_bitsPerSample == 8 && r.m_blockAlign == 1;
}

std::string DescribeWavFormat(const WavFormat& r) {
  if (r.m_formatTag == 0) return "a RIFF WAVE file without a format chunk";
  std::string text = "a WAV of " + std::to_string(r.m_bitsPerSample) + "-bit, " +
                     std::to_string(r.m_sampleRate) + " Hz, " + std::to_string(r.m_channels) +
                     (r.m_channels == 1 ? " channel" : " channels");
  if (r.m_formatTag != kWavFormatPcm) text += ", format " + std::to_string(r.m_formatTag);
  return text + "; recordings must be 8-bit, 44100 Hz, mono PCM";
}

}  // namespace tavlin
