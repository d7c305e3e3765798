// The callbacks of libsndfile's virtual I/O, over a block or a growing vector.
// Offsets come from the file being parsed, so every sum is checked.

#include "audio/MemoryIo.h"

#include <algorithm>
#include <cstring>

namespace tavlin {

MemoryIo::MemoryIo(std::span<const uint8_t> bytes)
    : m_callbacks{&Length, &Seek, &Read, &Write, &Tell}, m_read(bytes) {}

MemoryIo::MemoryIo(std::vector<uint8_t>& bytes)
    : m_callbacks{&Length, &Seek, &Read, &Write, &Tell}, m_write(&bytes) {
  bytes.clear();
}

SNDFILE* MemoryIo::Open(int mode, SF_INFO& info) {
  m_position = 0;
  return sf_open_virtual(&m_callbacks, mode, &info, this);
}

sf_count_t MemoryIo::Size() const {
  return static_cast<sf_count_t>(m_write != nullptr ? m_write->size() : m_read.size());
}

sf_count_t MemoryIo::Length(void* self) {
  return static_cast<MemoryIo*>(self)->Size();
}

sf_count_t MemoryIo::Seek(sf_count_t offset, int whence, void* self) {
  MemoryIo& io = *static_cast<MemoryIo*>(self);
  sf_count_t base = 0;
  if (whence == SEEK_CUR) base = io.m_position;
  if (whence == SEEK_END) base = io.Size();
  sf_count_t position = 0;
  if (__builtin_add_overflow(base, offset, &position) || position < 0) return -1;
  io.m_position = position;
  return position;
}

sf_count_t MemoryIo::Read(void* out, sf_count_t count, void* self) {
  MemoryIo& io = *static_cast<MemoryIo*>(self);
  const sf_count_t size = io.Size();
  if (count <= 0 || io.m_position >= size) return 0;
  const sf_count_t n = std::min(count, size - io.m_position);
  const uint8_t* data = io.m_write != nullptr ? io.m_write->data() : io.m_read.data();
  std::memcpy(out, data + io.m_position, static_cast<size_t>(n));
  io.m_position += n;
  return n;
}

sf_count_t MemoryIo::Write(const void* in, sf_count_t count, void* self) {
  MemoryIo& io = *static_cast<MemoryIo*>(self);
  if (io.m_write == nullptr || count <= 0) return 0;
  sf_count_t end = 0;
  if (__builtin_add_overflow(io.m_position, count, &end)) return 0;
  if (end > io.Size()) io.m_write->resize(static_cast<size_t>(end));
  std::memcpy(io.m_write->data() + io.m_position, in, static_cast<size_t>(count));
  io.m_position = end;
  return count;
}

sf_count_t MemoryIo::Tell(void* self) {
  return static_cast<MemoryIo*>(self)->m_position;
}

}  // namespace tavlin
