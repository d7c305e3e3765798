#pragma once
// libsndfile's virtual I/O over a byte source: every recording is read
// through one, from a file or from memory, so that a read that fails (a disk
// error, a file cut short while it is read) is known with its offset and is
// not taken for damage in the recording itself.

#include <sndfile.h>

#include <memory>
#include <string>

#include "core/ByteSource.h"

namespace tavlin {

class SourceIo {
 public:
  explicit SourceIo(std::shared_ptr<ByteSource> source);
  SourceIo(const SourceIo&) = delete;
  SourceIo& operator=(const SourceIo&) = delete;

  // Opens a libsndfile stream over the bytes; the SourceIo must outlive it.
  SNDFILE* Open(SF_INFO& info);

  // The first read that failed ("cannot read byte 1234 (Input/output
  // error)"), or empty.
  const std::string& Error() const { return m_error; }

 private:
  static sf_count_t Length(void* self);
  static sf_count_t Seek(sf_count_t offset, int whence, void* self);
  static sf_count_t Read(void* out, sf_count_t count, void* self);
  static sf_count_t Write(const void* in, sf_count_t count, void* self);
  static sf_count_t Tell(void* self);

  SF_VIRTUAL_IO m_callbacks;
  std::shared_ptr<ByteSource> m_source;
  sf_count_t m_position = 0;
  std::string m_error;
};

}  // namespace tavlin
