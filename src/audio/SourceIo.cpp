// The callbacks of libsndfile's virtual I/O over a byte source. Offsets come
// from the file being parsed, so every sum is checked.

#include "audio/SourceIo.h"

#include <algorithm>
#include <span>

namespace tavlin {

SourceIo::SourceIo(std::shared_ptr<ByteSource> source)
    : m_callbacks{&Length, &Seek, &Read, &Write, &Tell}, m_source(std::move(source)) {}

SNDFILE* SourceIo::Open(SF_INFO& info) {
  m_position = 0;
  return sf_open_virtual(&m_callbacks, SFM_READ, &info, this);
}

sf_count_t SourceIo::Length(void* self) {
  return static_cast<sf_count_t>(static_cast<SourceIo*>(self)->m_source->Length());
}

sf_count_t SourceIo::Seek(sf_count_t offset, int whence, void* self) {
  SourceIo& io = *static_cast<SourceIo*>(self);
  const int64_t position = SeekPosition(io.m_position, Length(self), offset, whence);
  if (position >= 0) io.m_position = position;
  return position;
}

sf_count_t SourceIo::Read(void* out, sf_count_t count, void* self) {
  SourceIo& io = *static_cast<SourceIo*>(self);
  const sf_count_t size = Length(self);
  if (count <= 0 || io.m_position >= size || !io.m_error.empty()) return 0;
  const sf_count_t n = std::min(count, size - io.m_position);
  size_t read = 0;
  const Outcome complete = io.m_source->Read(
      io.m_position, std::span<uint8_t>(static_cast<uint8_t*>(out), static_cast<size_t>(n)), read);
  // libsndfile takes a short read for the end of the file; the error is kept
  // so that the reader can tell the one from the other.
  if (!complete) io.m_error = complete.Message();
  io.m_position += static_cast<sf_count_t>(read);
  return static_cast<sf_count_t>(read);
}

sf_count_t SourceIo::Write(const void*, sf_count_t, void*) {
  return 0;  // recordings are only read
}

sf_count_t SourceIo::Tell(void* self) {
  return static_cast<SourceIo*>(self)->m_position;
}

}  // namespace tavlin
