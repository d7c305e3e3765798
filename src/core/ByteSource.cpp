// The byte sources over memory and over a file, and the one wording of a
// failed read.
#include "core/ByteSource.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavlin {

std::string ReadFailure(int64_t offset, int64_t length, int error) {
  if (error == 0) {
    return "the file ends at byte " + std::to_string(offset) + " of " + std::to_string(length) +
           " (cut short while it was read)";
  }
  return "cannot read byte " + std::to_string(offset) + " (" + std::strerror(error) + ")";
}

int64_t SeekPosition(int64_t position, int64_t length, int64_t offset, int whence) {
  const int64_t base = whence == SEEK_CUR ? position : whence == SEEK_END ? length : 0;
  int64_t landed = 0;
  if (__builtin_add_overflow(base, offset, &landed) || landed < 0) return -1;
  return landed;
}

Outcome MemoryByteSource::Read(int64_t offset, std::span<uint8_t> out, size_t& read) {
  read = 0;
  if (offset < 0 || offset > Length()) return Outcome::Fail(ReadFailure(offset, Length(), 0));
  read =
      static_cast<size_t>(std::min<int64_t>(Length() - offset, static_cast<int64_t>(out.size())));
  std::memcpy(out.data(), m_bytes.data() + offset, read);
  if (read < out.size()) {
    return Outcome::Fail(ReadFailure(offset + static_cast<int64_t>(read), Length(), 0));
  }
  return Outcome::Ok();
}

FileByteSource::~FileByteSource() {
  ::close(m_fd);
}

Outcome FileByteSource::Open(const std::string& path, std::unique_ptr<FileByteSource>& source) {
  // Not blocking: a FIFO would otherwise wait here for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Outcome::Fail(std::strerror(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    return Outcome::Fail(std::strerror(error));
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return Outcome::Fail(S_ISDIR(info.st_mode) ? "it is a folder" : "it is not a regular file");
  }
  source.reset(new FileByteSource(fd, static_cast<int64_t>(info.st_size)));
  return Outcome::Ok();
}

Outcome FileByteSource::Read(int64_t offset, std::span<uint8_t> out, size_t& read) {
  return ReadFileAt(m_fd, offset, out, m_length, read);
}

Outcome ReadFileAt(int fd, int64_t offset, std::span<uint8_t> out, int64_t length, size_t& done) {
  done = 0;
  while (done < out.size()) {
    const ssize_t got = ::pread(fd, out.data() + done, out.size() - done,
                                static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      return Outcome::Fail(
          ReadFailure(offset + static_cast<int64_t>(done), length, got < 0 ? errno : 0));
    }
    done += static_cast<size_t>(got);
  }
  return Outcome::Ok();
}

}  // namespace tavlin
