#pragma once
// Writes a file so that it either appears whole or not at all: the bytes go to a
// temporary file beside the target, which is renamed over the target on Commit.
// A good file is never replaced by a half-written one.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "core/Outcome.h"

namespace tavlin {

class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile();  // removes the temporary file unless Commit succeeded
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary file beside `path`.
  Outcome Open(const std::string& path);
  // Buffered writes; a failure is remembered and reported by Commit.
  void Write(std::span<const uint8_t> bytes);
  void WriteByte(uint8_t byte);
  // Flushes, closes and renames the temporary file over the target.
  Outcome Commit();

 private:
  void Fail(const std::string& what);

  std::FILE* m_file = nullptr;
  std::string m_path;
  std::string m_tempPath;
  std::string m_error;
};

// Writes a whole file at once through AtomicFile.
Outcome WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace tavlin
