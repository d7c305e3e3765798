// Preloaded into a program under test (LD_PRELOAD), this makes the reads of
// one file fail from a chosen offset on, as a disk with a bad sector does:
// pread of TAVLIN_FAIL_PATH returns the bytes before TAVLIN_FAIL_OFFSET, then
// fails with EIO. Every other read goes through unchanged.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using Pread = ssize_t (*)(int, void*, size_t, off_t);

// The offset reads of `fd` fail from, or -1 when they do not.
off_t FailingFrom(int fd) {
  const char* path = std::getenv("TAVLIN_FAIL_PATH");
  const char* from = std::getenv("TAVLIN_FAIL_OFFSET");
  if (path == nullptr || from == nullptr) return -1;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[PATH_MAX];
  const ssize_t length = readlink(link, target, sizeof target - 1);
  if (length < 0) return -1;
  target[length] = '\0';
  return std::strcmp(target, path) == 0 ? static_cast<off_t>(std::atoll(from)) : -1;
}

ssize_t FailingRead(Pread real, int fd, void* buffer, size_t count, off_t offset) {
  const off_t from = FailingFrom(fd);
  if (from < 0 || offset + static_cast<off_t>(count) <= from) {
    return real(fd, buffer, count, offset);
  }
  if (offset < from) return real(fd, buffer, static_cast<size_t>(from - offset), offset);
  errno = EIO;
  return -1;
}

}  // namespace

extern "C" ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
  static const auto real = reinterpret_cast<Pread>(dlsym(RTLD_NEXT, "pread"));
  return FailingRead(real, fd, buffer, count, offset);
}

extern "C" ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) {
  static const auto real = reinterpret_cast<Pread>(dlsym(RTLD_NEXT, "pread64"));
  return FailingRead(real, fd, buffer, count, offset);
}
