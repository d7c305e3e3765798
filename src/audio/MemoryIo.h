#pragma once
// libsndfile's virtual I/O over bytes in memory: the reader walks a block it
// is given, the writer grows a vector. Recordings in memory (tests, fuzzing,
// the benchmark) never touch the disk.

#include <sndfile.h>

#include <cstdint>
#include <span>
#include <vector>

namespace tavlin {

class MemoryIo {
 public:
  // Reads `bytes`, which must outlive every stream opened over them.
  explicit MemoryIo(std::span<const uint8_t> bytes);
  // Writes into `bytes` (from its start, growing it as needed).
  explicit MemoryIo(std::vector<uint8_t>& bytes);
  MemoryIo(const MemoryIo&) = delete;
  MemoryIo& operator=(const MemoryIo&) = delete;

  // Opens a libsndfile stream over the bytes; the MemoryIo must outlive it.
  SNDFILE* Open(int mode, SF_INFO& info);

 private:
  static sf_count_t Length(void* self);
  static sf_count_t Seek(sf_count_t offset, int whence, void* self);
  static sf_count_t Read(void* out, sf_count_t count, void* self);
  static sf_count_t Write(const void* in, sf_count_t count, void* self);
  static sf_count_t Tell(void* self);

  sf_count_t Size() const;

  SF_VIRTUAL_IO m_callbacks;
  std::span<const uint8_t> m_read;
  std::vector<uint8_t>* m_write = nullptr;
  sf_count_t m_position = 0;
};

}  // namespace tavlin
