// The writer of recordings in memory, over libsndfile's virtual I/O.

#include "support/AudioWriter.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/ByteSource.h"

namespace tavlin {

// libsndfile's virtual I/O into a vector that grows as it is written (and is
// read back while libsndfile fixes up a header). Offsets are checked.
class VectorIo {
 public:
  explicit VectorIo(std::vector<uint8_t>& bytes)
      : m_callbacks{&Length, &Seek, &Read, &Write, &Tell}, m_bytes(bytes) {
    bytes.clear();
  }
  SNDFILE* Open(SF_INFO& info) { return sf_open_virtual(&m_callbacks, SFM_WRITE, &info, this); }

 private:
  static VectorIo& Of(void* self) { return *static_cast<VectorIo*>(self); }
  static sf_count_t Length(void* self) { return static_cast<sf_count_t>(Of(self).m_bytes.size()); }
  static sf_count_t Seek(sf_count_t offset, int whence, void* self) {
    VectorIo& io = Of(self);
    const int64_t position = SeekPosition(io.m_position, Length(self), offset, whence);
    if (position >= 0) io.m_position = position;
    return position;
  }
  static sf_count_t Read(void* out, sf_count_t count, void* self) {
    VectorIo& io = Of(self);
    const sf_count_t size = Length(self);
    if (count <= 0 || io.m_position >= size) return 0;
    const sf_count_t n = std::min(count, size - io.m_position);
    std::memcpy(out, io.m_bytes.data() + io.m_position, static_cast<size_t>(n));
    io.m_position += n;
    return n;
  }
  static sf_count_t Write(const void* in, sf_count_t count, void* self) {
    VectorIo& io = Of(self);
    if (count <= 0) return 0;
    sf_count_t end = 0;
    if (__builtin_add_overflow(io.m_position, count, &end)) return 0;
    if (end > Length(self)) io.m_bytes.resize(static_cast<size_t>(end));
    std::memcpy(io.m_bytes.data() + io.m_position, in, static_cast<size_t>(count));
    io.m_position = end;
    return count;
  }
  static sf_count_t Tell(void* self) { return Of(self).m_position; }

  SF_VIRTUAL_IO m_callbacks;
  std::vector<uint8_t>& m_bytes;
  sf_count_t m_position = 0;
};

AudioWriter::AudioWriter() = default;

AudioWriter::~AudioWriter() {
  if (m_file != nullptr) sf_close(m_file);
}

Outcome AudioWriter::Open(int format, int rate, int channels, size_t reserveBytes) {
  if (m_file != nullptr) sf_close(m_file);
  m_bytes.clear();
  m_bytes.reserve(reserveBytes);
  m_io = std::make_unique<VectorIo>(m_bytes);
  SF_INFO info{};
  info.format = format;
  info.samplerate = rate;
  info.channels = channels;
  m_file = m_io->Open(info);
  if (m_file == nullptr) {
    return Outcome::Fail(std::string("The recording cannot be written: ") + sf_strerror(nullptr));
  }
  m_channels = channels;
  // Floats a shade over 1 are clipped, not wrapped round, in integer formats.
  sf_command(m_file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  return Outcome::Ok();
}

Outcome AudioWriter::SetCompressionLevel(double level) {
  if (m_file == nullptr) return Outcome::Fail("No recording is being written.");
  if (sf_command(m_file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof(level)) != SF_TRUE) {
    return Outcome::Fail("This format has no compression level.");
  }
  return Outcome::Ok();
}

Outcome AudioWriter::Written(int64_t frames, int64_t wrote) {
  if (wrote == frames) return Outcome::Ok();
  return Outcome::Fail(std::string("The recording cannot be written: ") + sf_strerror(m_file));
}

Outcome AudioWriter::Write(std::span<const float> frames) {
  if (m_file == nullptr) return Outcome::Fail("No recording is being written.");
  const int64_t count = static_cast<int64_t>(frames.size()) / m_channels;
  return Written(count, sf_writef_float(m_file, frames.data(), count));
}

Outcome AudioWriter::Write(std::span<const int16_t> frames) {
  if (m_file == nullptr) return Outcome::Fail("No recording is being written.");
  const int64_t count = static_cast<int64_t>(frames.size()) / m_channels;
  return Written(count, sf_writef_short(m_file, frames.data(), count));
}

Outcome AudioWriter::Finish(std::vector<uint8_t>& bytes) {
  if (m_file == nullptr) return Outcome::Fail("No recording is being written.");
  const int closed = sf_close(m_file);
  m_file = nullptr;
  if (closed != 0) {
    return Outcome::Fail(std::string("The recording cannot be written: ") +
                         sf_error_number(closed));
  }
  bytes = std::move(m_bytes);
  m_bytes = {};
  m_io.reset();
  return Outcome::Ok();
}

}  // namespace tavlin
