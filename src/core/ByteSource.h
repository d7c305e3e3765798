#pragma once
// Bytes read at any offset: a file on disk, a block in memory, or a file the
// program writes for itself (ScratchFile). Every reader of recordings reads
// through one, so a read that fails (a disk error, a file cut short while it
// is read) is told with its offset, whatever the bytes come from; tests hand
// in a source that fails where they choose.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "core/Outcome.h"

namespace tavlin {

class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // The number of bytes, as the source was when it was opened.
  virtual int64_t Length() const = 0;
  // Reads out.size() bytes at `offset`, all of which lie within Length().
  // When they cannot all be read, fails with what went wrong and where;
  // `read` says how many were read before that.
  virtual Outcome Read(int64_t offset, std::span<uint8_t> out, size_t& read) = 0;
  // The same, for a caller that wants all the bytes or none.
  Outcome ReadAt(int64_t offset, std::span<uint8_t> out) {
    size_t read = 0;
    return Read(offset, out, read);
  }
  // The bytes themselves when they lie in memory (read without copying), or
  // an empty span.
  virtual std::span<const uint8_t> InMemory() const { return {}; }
};

// A block in memory, which must outlive the source.
class MemoryByteSource final : public ByteSource {
 public:
  explicit MemoryByteSource(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
  int64_t Length() const override { return static_cast<int64_t>(m_bytes.size()); }
  Outcome Read(int64_t offset, std::span<uint8_t> out, size_t& read) override;
  std::span<const uint8_t> InMemory() const override { return m_bytes; }

 private:
  std::span<const uint8_t> m_bytes;
};

// A regular file, read with pread (no shared position: one source may serve
// several readers).
class FileByteSource final : public ByteSource {
 public:
  ~FileByteSource() override;
  FileByteSource(const FileByteSource&) = delete;
  FileByteSource& operator=(const FileByteSource&) = delete;

  // Opens `path` for reading; fails with the system's reason, or when it is
  // not a regular file.
  static Outcome Open(const std::string& path, std::unique_ptr<FileByteSource>& source);

  int64_t Length() const override { return m_length; }
  Outcome Read(int64_t offset, std::span<uint8_t> out, size_t& read) override;

 private:
  FileByteSource(int fd, int64_t length) : m_fd(fd), m_length(length) {}

  int m_fd;
  int64_t m_length;
};

// Where a seek in the manner of lseek (`whence` SEEK_SET, SEEK_CUR or
// SEEK_END) from `position` in `length` bytes lands, or -1 before the start
// or past what a position can hold: the rule of every reader that keeps its
// own position in a byte source for a library.
int64_t SeekPosition(int64_t position, int64_t length, int64_t offset, int whence);

// Reads out.size() bytes at `offset` of the open file `fd` with pread, the
// way every file source reads; `length` is the file's length, for messages,
// and `done` the bytes read.
Outcome ReadFileAt(int fd, int64_t offset, std::span<uint8_t> out, int64_t length, size_t& done);

// What a read that failed at `offset` says, the same for every source, as a
// clause that a message goes on from: "cannot read byte 1234 (Input/output
// error)". The reason comes from `error` (an errno value); 0 means the file
// ended there, short of the `length` it had when it was opened.
std::string ReadFailure(int64_t offset, int64_t length, int error);

}  // namespace tavlin
