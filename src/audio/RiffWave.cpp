// The RIFF chunk walk of the Open test, and the plain view of what it found.
#include "audio/RiffWave.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <vector>

namespace tavlin {

namespace {

constexpr int kWavFormatPcm = 1;
constexpr int kWavFormatFloat = 3;
constexpr int kWavFormatExtensible = 0xFFFE;
constexpr int kPlainHeaderBytes = 44;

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

WavFormat ReadWavFormat(ByteSource& file) {
  WavFormat result;
  std::array<uint8_t, 12> riff{};
  if (file.Length() < 12 || !file.ReadAt(0, riff)) return result;
  if (std::memcmp(riff.data(), "RIFF", 4) != 0 || std::memcmp(riff.data() + 8, "WAVE", 4) != 0) {
    return result;
  }
  result.m_isRiffWave = true;
  bool haveFormat = false;
  bool haveData = false;
  int64_t at = 12;
  // The walk goes on past both chunks: a second "data" chunk holds samples too.
  for (int chunks = 0; chunks < kMaxChunks; ++chunks) {
    std::array<uint8_t, 8> head{};
    if (at + 8 > file.Length() || !file.ReadAt(at, head)) break;
    if (!IsChunkId(head.data()) && at > 12) {
      // A writer that did not pad an odd-sized chunk: try one byte back.
      if (!file.ReadAt(at - 1, head) || !IsChunkId(head.data())) break;
      --at;
    }
    const int64_t size = Little32(head.data() + 4);
    const int64_t body = at + 8;
    if (!haveFormat && std::memcmp(head.data(), "fmt ", 4) == 0 && size >= 16) {
      std::array<uint8_t, 40> format{};
      const int64_t wanted = std::min<int64_t>(size, 40);
      if (body + wanted > file.Length() ||
          !file.ReadAt(body, std::span(format).first(static_cast<size_t>(wanted)))) {
        break;
      }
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
    } else if (std::memcmp(head.data(), "data", 4) == 0) {
      const int64_t present = std::max<int64_t>(0, std::min(size, file.Length() - body));
      if (!haveData) result.m_dataBytes = present;
      haveData = true;
      result.m_dataChunks.push_back({body, present});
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

bool IsPcm8Mono(const WavFormat& r, int64_t rate) {
  return r.m_formatTag == kWavFormatPcm && r.m_channels == 1 && r.m_sampleRate == rate &&
         r.m_bitsPerSample == 8 && r.m_blockAlign == 1;
}

namespace {

// A header of its own before the samples of another file, which lie in one
// or more pieces.
class HeaderedSamples final : public ByteSource {
 public:
  HeaderedSamples(std::array<uint8_t, kPlainHeaderBytes> header, std::shared_ptr<ByteSource> file,
                  std::vector<WavFormat::DataChunk> pieces, int64_t length)
      : m_header(header), m_file(std::move(file)), m_pieces(std::move(pieces)), m_length(length) {}
  int64_t Length() const override { return kPlainHeaderBytes + m_length; }
  Outcome Read(int64_t offset, std::span<uint8_t> out, size_t& read) override {
    read = 0;
    while (read < out.size() && offset + static_cast<int64_t>(read) < kPlainHeaderBytes) {
      out[read] = m_header[static_cast<size_t>(offset) + read];
      ++read;
    }
    // The samples: each piece in turn, from where the read is.
    int64_t at = offset + static_cast<int64_t>(read) - kPlainHeaderBytes;
    for (const WavFormat::DataChunk& piece : m_pieces) {
      if (read == out.size()) break;
      if (at >= piece.m_bytes) {
        at -= piece.m_bytes;
        continue;
      }
      const size_t take =
          static_cast<size_t>(std::min<int64_t>(piece.m_bytes - at, out.size() - read));
      size_t more = 0;
      const Outcome done = m_file->Read(piece.m_offset + at, out.subspan(read, take), more);
      read += more;
      if (!done) return done;
      at = 0;
    }
    return Outcome::Ok();
  }

 private:
  std::array<uint8_t, kPlainHeaderBytes> m_header;
  std::shared_ptr<ByteSource> m_file;
  std::vector<WavFormat::DataChunk> m_pieces;
  int64_t m_length;
};

void PutLittle(uint8_t* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

std::shared_ptr<ByteSource> PlainWavView(std::shared_ptr<ByteSource> file, const WavFormat& r) {
  const bool known = r.m_formatTag == kWavFormatPcm || r.m_formatTag == kWavFormatFloat;
  if (!r.m_isRiffWave || !known || r.m_channels <= 0 || r.m_blockAlign <= 0 ||
      r.m_sampleRate <= 0 || r.m_bitsPerSample <= 0) {
    return nullptr;
  }
  int64_t bytes = 0;
  for (const WavFormat::DataChunk& piece : r.m_dataChunks) bytes += piece.m_bytes;
  const int64_t samples = bytes / r.m_blockAlign * r.m_blockAlign;  // whole frames
  if (samples <= 0 || samples > 0xFFFFFFFFLL - kPlainHeaderBytes) return nullptr;
  std::array<uint8_t, kPlainHeaderBytes> h{};
  std::memcpy(h.data(), "RIFF", 4);
  PutLittle(h.data() + 4, static_cast<uint32_t>(samples + kPlainHeaderBytes - 8), 4);
  std::memcpy(h.data() + 8, "WAVEfmt ", 8);
  PutLittle(h.data() + 16, 16, 4);
  PutLittle(h.data() + 20, static_cast<uint32_t>(r.m_formatTag), 2);
  PutLittle(h.data() + 22, static_cast<uint32_t>(r.m_channels), 2);
  PutLittle(h.data() + 24, static_cast<uint32_t>(r.m_sampleRate), 4);
  PutLittle(h.data() + 28, static_cast<uint32_t>(r.m_sampleRate * r.m_blockAlign), 4);
  PutLittle(h.data() + 32, static_cast<uint32_t>(r.m_blockAlign), 2);
  PutLittle(h.data() + 34, static_cast<uint32_t>(r.m_bitsPerSample), 2);
  std::memcpy(h.data() + 36, "data", 4);
  PutLittle(h.data() + 40, static_cast<uint32_t>(samples), 4);
  return std::make_shared<HeaderedSamples>(h, std::move(file), r.m_dataChunks, samples);
}

}  // namespace tavlin
