#pragma once
// A file the program writes for itself and reads back, that no one else sees:
// a nameless file in the temporary folder, gone when it is closed (also when
// the program is killed). Long results that need not stay in memory live in
// one, such as the tape image of a long recording.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/ByteSource.h"

namespace tavlin {

class ScratchFile final : public ByteSource {
 public:
  ~ScratchFile() override;
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // A new, empty file in TMPDIR, else /var/tmp (meant for large files, and
  // seldom in memory), else /tmp.
  static Outcome Create(std::unique_ptr<ScratchFile>& file);

  // Adds bytes at the end, through a buffer.
  Outcome Append(std::span<const uint8_t> bytes);
  // Replaces bytes already written (a header once the length is known).
  Outcome WriteAt(int64_t offset, std::span<const uint8_t> bytes);
  // Cuts the file to `length` bytes, or extends it with `fill`.
  Outcome Resize(int64_t length, uint8_t fill);

  // Everything written so far, the buffer included.
  int64_t Length() const override { return m_length; }
  Outcome Read(int64_t offset, std::span<uint8_t> out, size_t& read) override;

 private:
  ScratchFile(int fd, std::string folder);
  Outcome Flush();
  Outcome Failed(int error) const;

  int m_fd;
  std::string m_folder;  // for messages
  int64_t m_length = 0;
  std::vector<uint8_t> m_buffer;  // appended bytes not yet written
};

}  // namespace tavlin
