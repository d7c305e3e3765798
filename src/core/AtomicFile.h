#pragma once
// Writes a file so that it either appears whole or not at all. The bytes go
// into a nameless temporary file in the target's folder (O_TMPFILE); when they
// are complete (and, where they replace a file, on disk) the file gets a short
// hidden name there and is renamed over the target. A good file is never replaced by a half-written
// one, and an interrupted write (a signal, a crash, kill -9) leaves nothing behind.
//
// Where the file system has no O_TMPFILE, the temporary file has a short
// hidden name (".tvl-XXXXXX") from the start, and SIGINT and SIGTERM are held
// back while it exists: one that arrives meanwhile removes it before it acts.
//
// A target that is a device or a FIFO (/dev/null, a terminal, a named pipe) is
// written in place: there is nothing to replace atomically, and replacing it
// with a regular file would be wrong. A name of one of the process's own
// streams (/dev/stdout, /dev/fd/N) is written through that descriptor, where
// the stream goes. A target that is a symbolic link is written through: the
// file the link points to is replaced atomically and the link stays; a loop of
// links is refused. A replaced file keeps its owner and its permissions.
//
// Asked to keep an existing file, the writer puts the new one in place with a
// link that fails when the name is taken, so of two writers of one name the
// later one fails ("File exists") instead of replacing the earlier one's file.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>

#include <signal.h>

#include "core/ByteSource.h"
#include "core/Outcome.h"

namespace tavlin {

class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile();  // discards the temporary file unless Commit succeeded
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // For tests: `afterCreate` runs once the temporary file exists, and
  // `useTmpfile` false takes the hidden-name way even where O_TMPFILE works.
  struct TestSeams {
    std::function<void()> m_afterCreate;
    bool m_useTmpfile = true;
  };
  void SetTestSeams(TestSeams seams) { m_seams = std::move(seams); }

  enum class Existing {
    Replace,  // an existing file is replaced as a whole
    Keep,     // an existing file stays, and the write fails with EEXIST
  };

  // Prepares the write of `path` (its temporary file, or the device opened).
  Outcome Open(const std::string& path, Existing existing = Existing::Replace);
  // Buffered writes; a failure is remembered and reported by Commit.
  void Write(std::span<const uint8_t> bytes);
  // Flushes, syncs and puts the file in place of the target.
  Outcome Commit();

  // The system's error number of the last failure of Open or Commit (0 when
  // none): EEXIST when a file that was to be kept stood in the way.
  int Error() const { return m_errno; }
  // The target is a terminal (known once Open succeeded).
  bool IsTerminal() const { return m_terminal; }

 private:
  enum class Mode { Closed, Nameless, Hidden, InPlace };

  Outcome OpenTemporary(const std::string& folder);
  Outcome OpenInPlace(int fd);
  int PutInPlace();
  Outcome Refused(int error);
  void Fail(int error);
  void Discard();
  void HoldSignals();
  void ReleaseSignals();

  TestSeams m_seams;
  Mode m_mode = Mode::Closed;
  std::FILE* m_file = nullptr;
  std::string m_path;    // as given, for messages
  std::string m_target;  // the file that is written (a link's target)
  std::string m_hidden;  // the hidden name, while it exists
  std::string m_error;
  int m_errno = 0;
  Existing m_existing = Existing::Replace;
  bool m_terminal = false;
  bool m_replacing = false;  // a file stood at the target when it was opened
  bool m_signalsHeld = false;
  sigset_t m_previousMask{};
};

// Writes a whole file at once through AtomicFile.
Outcome WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes,
                            AtomicFile::Existing existing = AtomicFile::Existing::Replace);
// The same, copied piece by piece from a byte source.
Outcome WriteFileAtomically(const std::string& path, ByteSource& bytes,
                            AtomicFile::Existing existing = AtomicFile::Existing::Replace);

}  // namespace tavlin
