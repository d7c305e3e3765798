#include "core/AtomicFile.h"

#include "core/OutputTarget.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavlin {

namespace {

namespace fs = std::filesystem;

constexpr int kMaxLinkDepth = 40;  // as the kernel allows
constexpr int kNameAttempts = 64;

std::string Describe(int error) {
  return std::strerror(error);
}

// The file a path finally names: symbolic links are followed, also to a
// target that does not exist yet (it is then created).
std::string FollowLinks(const std::string& path) {
  fs::path current(path);
  // The limit also ends a cycle of links, with whatever path was reached by then.
  for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(current, ec))) break;
    const fs::path next = fs::read_symlink(current, ec);
    if (ec) break;
    // A relative target counts from the folder of the link, not from the working folder: /a/b
    // pointing to ../c gives /a/../c.
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  return current.string();
}

// A bare name such as out.bin has an empty parent path, which open() cannot use, so it becomes
// ".".
std::string FolderOf(const std::string& path) {
  const fs::path folder = fs::path(path).parent_path();
  return folder.empty() ? std::string(".") : folder.string();
}

// A short hidden name in `folder` that is not taken at this moment.
std::string HiddenName(const std::string& folder, std::mt19937& random) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = ".tvl-";
  // The minus one leaves out the terminating zero. Whether the name is taken shows when a caller
  // creates it: O_EXCL or linkat then fails with EEXIST and another name is tried.
  for (int i = 0; i < 6; ++i) name.push_back(kLetters[random() % (sizeof kLetters - 1)]);
  return (fs::path(folder) / name).string();
}

}  // namespace

AtomicFile::~AtomicFile() {
  Discard();
}

// Returns the object to the closed state from any point and may be called again. The hidden file
// must go before the signals are released, since a pending SIGINT can end the process the moment
// it is unblocked.
void AtomicFile::Discard() {
  if (m_file != nullptr) std::fclose(m_file);
  m_file = nullptr;
  if (!m_hidden.empty()) ::unlink(m_hidden.c_str());
  m_hidden.clear();
  m_mode = Mode::Closed;
  ReleaseSignals();
}

void AtomicFile::HoldSignals() {
  // A second call would save the mask that already blocks the signals, and ReleaseSignals would
  // then leave them blocked.
  if (m_signalsHeld) return;
  sigset_t held;
  sigemptyset(&held);
  sigaddset(&held, SIGINT);
  sigaddset(&held, SIGTERM);
  sigaddset(&held, SIGHUP);
  // The mask belongs to the calling thread, so Open and the Commit or Discard that ends it should
  // run on the same thread.
  pthread_sigmask(SIG_BLOCK, &held, &m_previousMask);
  m_signalsHeld = true;
}

void AtomicFile::ReleaseSignals() {
  if (!m_signalsHeld) return;
  m_signalsHeld = false;
  pthread_sigmask(SIG_SETMASK, &m_previousMask, nullptr);
}

Outcome AtomicFile::Refused(int error) {
  m_errno = error;
  return Outcome::Fail("Cannot write \"" + m_path + "\": " + Describe(error) + ".");
}

Outcome AtomicFile::OpenInPlace(int fd) {
  if (fd < 0 || (m_file = ::fdopen(fd, "wb")) == nullptr) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    return Refused(error);
  }
  m_terminal = ::isatty(fd) != 0;
  m_mode = Mode::InPlace;
  return Outcome::Ok();
}

Outcome AtomicFile::Open(const std::string& path, Existing existing) {
  Discard();
  m_path = path;
  m_error.clear();
  m_errno = 0;
  m_existing = existing;
  m_terminal = false;
  m_replacing = false;

  if (const std::optional<int> stream = StreamDescriptor(path)) {
    // One of the process's own streams: written where it goes.
    if (Outcome opened = OpenInPlace(::fcntl(*stream, F_DUPFD_CLOEXEC, 0)); !opened) return opened;
  } else {
    struct stat target {};
    const bool exists = ::stat(path.c_str(), &target) == 0;  // through links
    // A loop of links, a folder that cannot be searched, a name too long:
    // nothing may be put there (a loop must not become a file).
    if (!exists && errno != ENOENT) return Refused(errno);
    if (exists && S_ISDIR(target.st_mode)) {
      m_errno = EISDIR;
      return Outcome::Fail("Cannot write \"" + path + "\": it is a folder.");
    }
    if (exists && !S_ISREG(target.st_mode)) {
      // A device or a FIFO: written where it is.
      if (Outcome opened = OpenInPlace(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
          !opened) {
        return opened;
      }
    } else {
      if (exists && existing == Existing::Keep) return Refused(EEXIST);
      m_replacing = exists;
      m_target = FollowLinks(path);
      if (Outcome opened = OpenTemporary(FolderOf(m_target)); !opened) return opened;
      if (exists) {
        // A replaced file keeps its owner (where the system lets us give it)
        // and then its permissions, which a change of owner may clear.
        if (::fchown(::fileno(m_file), target.st_uid, target.st_gid) != 0) {
          // Not ours to give (only root may give a file away): it stays the writer's.
        }
        ::fchmod(::fileno(m_file), target.st_mode & 07777);
      }
    }
  }
  if (m_seams.m_afterCreate) m_seams.m_afterCreate();
  return Outcome::Ok();
}

Outcome AtomicFile::OpenTemporary(const std::string& folder) {
  int fd = -1;
  if (m_seams.m_useTmpfile) {
    fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) m_mode = Mode::Nameless;
  }
  if (fd < 0 &&
      (!m_seams.m_useTmpfile || errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    // No nameless files here: a hidden name, with the signals that would
    // leave it behind held back until it is gone again.
    HoldSignals();
    std::mt19937 random(std::random_device{}());
    for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
      m_hidden = HiddenName(folder, random);
      fd = ::open(m_hidden.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0 && errno != EEXIST) break;
    }
    if (fd >= 0) m_mode = Mode::Hidden;
  }
  if (fd < 0 || (m_file = ::fdopen(fd, "wb")) == nullptr) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    m_hidden.clear();
    m_mode = Mode::Closed;
    ReleaseSignals();
    return Refused(error);
  }
  return Outcome::Ok();
}

void AtomicFile::Fail(int error) {
  if (!m_error.empty()) return;
  m_errno = error;
  m_error = Describe(error);
}

void AtomicFile::Write(std::span<const uint8_t> bytes) {
  if (m_file == nullptr || !m_error.empty() || bytes.empty()) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size()) Fail(errno);
}

namespace {

// Puts the file `from` at `to` unless a file stands there (EEXIST): a rename
// that does not replace, or a new link where the file system cannot do that.
int PlaceWithoutReplacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

}  // namespace

// The system error number, or 0 once the file stands at its name.
int AtomicFile::PutInPlace() {
  const bool keep = m_existing == Existing::Keep;
  if (m_mode == Mode::Nameless) {
    const std::string self = "/proc/self/fd/" + std::to_string(::fileno(m_file));
    if (keep) {
      // The nameless file gets the target's name, unless that is taken.
      const bool linked =
          ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, m_target.c_str(), AT_SYMLINK_FOLLOW) == 0;
      return linked ? 0 : errno;
    }
    HoldSignals();
    std::mt19937 random(std::random_device{}());
    for (int attempt = 0; attempt < kNameAttempts && m_hidden.empty(); ++attempt) {
      const std::string candidate = HiddenName(FolderOf(m_target), random);
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        m_hidden = candidate;
      } else if (errno != EEXIST) {
        return errno;
      }
    }
    if (m_hidden.empty()) return EEXIST;
  } else {
    // A SIGINT or SIGTERM that came while the hidden file was written: the
    // file goes, then the signal acts.
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    if (sigismember(&pending, SIGINT) || sigismember(&pending, SIGTERM) ||
        sigismember(&pending, SIGHUP)) {
      return EINTR;
    }
  }
  if (keep) {
    if (const int error = PlaceWithoutReplacing(m_hidden, m_target); error != 0) return error;
  } else if (::rename(m_hidden.c_str(), m_target.c_str()) != 0) {
    return errno;
  }
  m_hidden.clear();
  return 0;
}

Outcome AtomicFile::Commit() {
  if (m_file == nullptr) {
    return Outcome::Fail("Cannot write \"" + m_path + "\": the file is not open.");
  }
  if (std::fflush(m_file) != 0) Fail(errno);
  // A file that takes the place of another is on disk before it takes its
  // name, so that a crash leaves the old file or the new one, never an empty
  // one. A new file needs no sync: a crash can lose nothing that was there.
  // A device cannot be synced (and need not be).
  if (m_error.empty() && m_mode != Mode::InPlace && m_replacing && ::fsync(::fileno(m_file)) != 0) {
    Fail(errno);
  }
  if (m_error.empty() && m_mode != Mode::InPlace) {
    if (const int error = PutInPlace(); error != 0) Fail(error);
  }
  if (std::fclose(m_file) != 0) Fail(errno);
  m_file = nullptr;
  Discard();  // removes a hidden name that was not renamed; releases the signals
  if (!m_error.empty()) return Outcome::Fail("Cannot write \"" + m_path + "\": " + m_error + ".");
  return Outcome::Ok();
}

Outcome WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes,
                            AtomicFile::Existing existing) {
  AtomicFile file;
  if (Outcome opened = file.Open(path, existing); !opened) return opened;
  file.Write(bytes);
  return file.Commit();
}

Outcome WriteFileAtomically(const std::string& path, ByteSource& bytes,
                            AtomicFile::Existing existing) {
  AtomicFile file;
  if (Outcome opened = file.Open(path, existing); !opened) return opened;
  std::vector<uint8_t> piece(std::min<int64_t>(bytes.Length(), int64_t{1} << 16));
  for (int64_t at = 0; at < bytes.Length();) {
    const auto count = static_cast<size_t>(std::min<int64_t>(bytes.Length() - at, piece.size()));
    const std::span<uint8_t> part = std::span<uint8_t>(piece).first(count);
    // A source that cannot be read leaves the target as it was.
    if (Outcome read = bytes.ReadAt(at, part); !read) {
      return Outcome::Fail("Cannot write \"" + path + "\": " + read.Message() + ".");
    }
    file.Write(part);
    at += static_cast<int64_t>(count);
  }
  return file.Commit();
}

}  // namespace tavlin
