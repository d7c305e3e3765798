// The nameless temporary file: O_TMPFILE where the file system has it, else a
// file that is unlinked as soon as it is made.
#include "core/ScratchFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavlin {

namespace {

constexpr size_t kBufferBytes = 1 << 16;

std::vector<std::string> Folders() {
  std::vector<std::string> folders;
  const char* given = std::getenv("TMPDIR");
  if (given != nullptr && *given != '\0') folders.emplace_back(given);
  folders.emplace_back("/var/tmp");
  folders.emplace_back("/tmp");
  return folders;
}

int CreateIn(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = folder + "/.tavlin-XXXXXX";
  const int named = ::mkostemp(name.data(), O_CLOEXEC);
  if (named >= 0) ::unlink(name.c_str());
  return named;
}

// Writes every byte at `offset`; the errno of a write that failed, or 0.
int WriteAll(int fd, std::span<const uint8_t> bytes, int64_t offset) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(offset + static_cast<int64_t>(done)));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return wrote < 0 ? errno : ENOSPC;
    done += static_cast<size_t>(wrote);
  }
  return 0;
}

}  // namespace

ScratchFile::ScratchFile(int fd, std::string folder) : m_fd(fd), m_folder(std::move(folder)) {
  m_buffer.reserve(kBufferBytes);
}

ScratchFile::~ScratchFile() {
  ::close(m_fd);
}

Outcome ScratchFile::Create(std::unique_ptr<ScratchFile>& file) {
  int error = 0;
  std::string tried;
  for (const std::string& folder : Folders()) {
    const int fd = CreateIn(folder);
    if (fd >= 0) {
      file.reset(new ScratchFile(fd, folder));
      return Outcome::Ok();
    }
    error = errno;
    tried += (tried.empty() ? "" : ", ") + folder;
  }
  return Outcome::Fail("No temporary file can be made in " + tried + ": " + std::strerror(error) +
                       ".");
}

Outcome ScratchFile::Failed(int error) const {
  return Outcome::Fail("The temporary file in " + m_folder +
                       " cannot be written: " + std::strerror(error) + ".");
}

Outcome ScratchFile::Flush() {
  const int64_t start = m_length - static_cast<int64_t>(m_buffer.size());
  if (const int error = WriteAll(m_fd, m_buffer, start); error != 0) return Failed(error);
  m_buffer.clear();
  return Outcome::Ok();
}

Outcome ScratchFile::Append(std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const size_t room = kBufferBytes - m_buffer.size();
    const size_t take = std::min(room, bytes.size());
    m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(take));
    m_length += static_cast<int64_t>(take);
    bytes = bytes.subspan(take);
    if (m_buffer.size() == kBufferBytes) {
      if (Outcome flushed = Flush(); !flushed) return flushed;
    }
  }
  return Outcome::Ok();
}

Outcome ScratchFile::WriteAt(int64_t offset, std::span<const uint8_t> bytes) {
  if (offset < 0 || offset + static_cast<int64_t>(bytes.size()) > m_length) {
    return Outcome::Fail("A write past the end of the temporary file.");
  }
  if (Outcome flushed = Flush(); !flushed) return flushed;
  if (const int error = WriteAll(m_fd, bytes, offset); error != 0) return Failed(error);
  return Outcome::Ok();
}

Outcome ScratchFile::Resize(int64_t length, uint8_t fill) {
  if (Outcome flushed = Flush(); !flushed) return flushed;
  if (length <= m_length) {
    if (::ftruncate(m_fd, static_cast<off_t>(length)) != 0) return Failed(errno);
    m_length = length;
    return Outcome::Ok();
  }
  const std::vector<uint8_t> padding(kBufferBytes, fill);
  while (m_length < length) {
    const int64_t take = std::min<int64_t>(kBufferBytes, length - m_length);
    if (Outcome added = Append(std::span<const uint8_t>(padding).first(static_cast<size_t>(take)));
        !added) {
      return added;
    }
  }
  return Flush();
}

Outcome ScratchFile::Read(int64_t offset, std::span<uint8_t> out, size_t& read) {
  read = 0;
  if (!m_buffer.empty()) {
    if (Outcome flushed = Flush(); !flushed) return flushed;
  }
  return ReadFileAt(m_fd, offset, out, m_length, read);
}

}  // namespace tavlin
