#pragma once
// Writes a file so that it either appears whole or not at all. The bytes go
// into a nameless temporary file in the target's folder (O_TMPFILE); when they
// are complete and on disk the file gets a short hidden name there and is
// renamed over the target. A good file is never replaced by a half-written one,
// and an interrupted write (a signal, a crash, kill -9) leaves nothing behind.
//
// Where the file system has no O_TMPFILE, the temporary file has a short
// hidden name (".tvl-XXXXXX") from the start, and SIGINT and SIGTERM are held
// back while it exists: one that arrives meanwhile removes it before it acts.
//
// A target that is a device or a FIFO (/dev/null, /dev/stdout on a terminal, a
// named pipe) is written in place: there is nothing to replace atomically, and
// replacing it with a regular file would be wrong. A target that is a symbolic
// link is written through: the file the link points to is replaced atomically
// and the link stays.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>

#include <signal.h>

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

  // Prepares the write of `path` (its temporary file, or the device opened).
  Outcome Open(const std::string& path);
  // Buffered writes; a failure is remembered and reported by Commit.
  void Write(std::span<const uint8_t> bytes);
  // Flushes, syncs and puts the file in place of the target.
  Outcome Commit();

 private:
  enum class Mode { Closed, Nameless, Hidden, InPlace };

  Outcome OpenTemporary(const std::string& folder);
  Outcome PutInPlace();
  void Fail(const std::string& what);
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
  bool m_signalsHeld = false;
  sigset_t m_previousMask{};
};

// Writes a whole file at once through AtomicFile.
Outcome WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace tavlin
