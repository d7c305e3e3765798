/*
 * Writes a file so that a regular target holds either its old content or the complete new one.
 * Open follows links and picks a mode: a nameless file in the target's folder, a hidden named one
 * where those are not supported, or a device or FIFO written in place. Write adds bytes and stops
 * at the first error, which m_error keeps; Commit flushes, syncs, renames over the target and
 * reports that error. Discard clears up what is left, also from the destructor when Commit was not
 * called.
 */
#include "core/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavlin {

namespace {

namespace fs = std::filesystem;

constexpr int kMaxLinkDepth = 40;  // as the kernel allows
constexpr int kNameAttempts = 64;

std::string Describe(int error) { return std::strerror(error); }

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

Outcome AtomicFile::Open(const std::string& path) {
  Discard();
  m_path = path;
  m_error.clear();
  m_target = FollowLinks(path);

  struct stat target {};
  const bool exists = ::stat(m_target.c_str(), &target) == 0;
  if (exists && S_ISDIR(target.st_mode)) {
    return Outcome::Fail("Cannot write \"" + path + "\": it is a folder.");
  }
  if (exists && !S_ISREG(target.st_mode)) {
    // A device or a FIFO: written where it is.
    const int fd = ::open(m_target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 || (m_file = ::fdopen(fd, "wb")) == nullptr) {
      const int error = errno;
      if (fd >= 0) ::close(fd);
      return Outcome::Fail("Cannot write \"" + path + "\": " + Describe(error) + ".");
    }
    m_mode = Mode::InPlace;
  } else {
    // The temporary file lives in the target's own folder because linkat and rename cannot cross
    // file systems.
    if (Outcome opened = OpenTemporary(FolderOf(m_target)); !opened) return opened;
    // A replaced file keeps its permissions.
    if (exists) ::fchmod(::fileno(m_file), target.st_mode & 07777);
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
  // errno is still that of the O_TMPFILE attempt. These values say that nameless files are not
  // supported here; another error, such as EACCES, is reported without trying a hidden name.
  if (fd < 0 && (!m_seams.m_useTmpfile || errno == EOPNOTSUPP || errno == EISDIR ||
                 errno == EINVAL)) {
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
    // After a failed open the name may belong to another program's file (EEXIST on the last
    // attempt), so it is forgotten before Discard could unlink it.
    m_hidden.clear();
    m_mode = Mode::Closed;
    ReleaseSignals();
    return Outcome::Fail("Cannot write \"" + m_path + "\": " + Describe(error) + ".");
  }
  return Outcome::Ok();
}

void AtomicFile::Fail(const std::string& what) {
  if (m_error.empty()) m_error = what;
}

void AtomicFile::Write(std::span<const uint8_t> bytes) {
  if (m_file == nullptr || !m_error.empty() || bytes.empty()) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size()) Fail(Describe(errno));
}

// Gives the finished file its final name. A nameless file is linked under a hidden name first,
// because linkat does not replace an existing file while rename does so in one step.
Outcome AtomicFile::PutInPlace() {
  if (m_mode == Mode::Nameless) {
    HoldSignals();
    std::mt19937 random(std::random_device{}());
    // The descriptor's entry in /proc stands for the nameless file; AT_SYMLINK_FOLLOW makes linkat
    // link the file behind it.
    const std::string self = "/proc/self/fd/" + std::to_string(::fileno(m_file));
    for (int attempt = 0; attempt < kNameAttempts && m_hidden.empty(); ++attempt) {
      const std::string candidate = HiddenName(FolderOf(m_target), random);
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        m_hidden = candidate;
      } else if (errno != EEXIST) {
        return Outcome::Fail(Describe(errno));
      }
    }
    if (m_hidden.empty()) return Outcome::Fail(Describe(EEXIST));
  } else {
    // A SIGINT or SIGTERM that came while the hidden file was written: the
    // file goes, then the signal acts.
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    if (sigismember(&pending, SIGINT) || sigismember(&pending, SIGTERM) ||
        sigismember(&pending, SIGHUP)) {
      return Outcome::Fail("interrupted");
    }
  }
  if (::rename(m_hidden.c_str(), m_target.c_str()) != 0) return Outcome::Fail(Describe(errno));
  // The name is gone after the rename, so Discard must find nothing to unlink.
  m_hidden.clear();
  return Outcome::Ok();
}

Outcome AtomicFile::Commit() {
  if (m_file == nullptr) {
    return Outcome::Fail("Cannot write \"" + m_path + "\": the file is not open.");
  }
  // fwrite may only have filled the buffer, so a full disk can show up as late as here.
  if (std::fflush(m_file) != 0) Fail(Describe(errno));
  // A device cannot be synced (and need not be).
  if (m_error.empty() && m_mode != Mode::InPlace && ::fsync(::fileno(m_file)) != 0) {
    Fail(Describe(errno));
  }
  // Placed after the sync, so that the target name does not move to content that has not reached
  // the disk.
  if (m_error.empty() && m_mode != Mode::InPlace) {
    if (Outcome placed = PutInPlace(); !placed) Fail(placed.Message());
  }
  if (std::fclose(m_file) != 0) Fail(Describe(errno));
  m_file = nullptr;
  Discard();  // removes a hidden name that was not renamed; releases the signals
  if (!m_error.empty()) return Outcome::Fail("Cannot write \"" + m_path + "\": " + m_error + ".");
  return Outcome::Ok();
}

Outcome WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes) {
  AtomicFile file;
  if (Outcome opened = file.Open(path); !opened) return opened;
  file.Write(bytes);
  return file.Commit();
}

}  // namespace tavlin
