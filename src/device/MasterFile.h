#pragma once
// The archive master of a capture: every frame the device sent, as it came,
// in a FLAC file of 16-bit samples at the device's rate and channels. The file
// is written where it is named while the tape plays (not into a temporary
// one), so that whatever happens to the program, what was captured is on
// disk; a write that fails (a full disk) says why, and what was written
// before stays a readable recording.

#include <sndfile.h>

#include <cstdint>
#include <span>
#include <string>

#include "core/Outcome.h"
#include "device/SoundDevice.h"

namespace tavlin {

class MasterFile {
 public:
  MasterFile() = default;
  ~MasterFile();
  MasterFile(const MasterFile&) = delete;
  MasterFile& operator=(const MasterFile&) = delete;

  // Creates the file; one that is already there is refused unless `replace`.
  Outcome Create(const std::string& path, SoundFormat format, bool replace);
  // Whole frames, channels interleaved.
  Outcome Write(std::span<const int16_t> frames);
  // Finishes the file (its header then gives the length).
  Outcome Close();

  const std::string& Path() const { return m_path; }
  int64_t Frames() const { return m_frames; }

 private:
  Outcome Failed(const std::string& what);
  void SetLengthFromFrames();

  static sf_count_t Length(void* self);
  static sf_count_t Seek(sf_count_t offset, int whence, void* self);
  static sf_count_t ReadBytes(void* out, sf_count_t count, void* self);
  static sf_count_t WriteBytes(const void* bytes, sf_count_t count, void* self);
  static sf_count_t Tell(void* self);

  std::string m_path;
  int m_fd = -1;
  SNDFILE* m_file = nullptr;
  int m_channels = 0;
  int64_t m_frames = 0;
  int m_errno = 0;  // the first failed system call's error
};

}  // namespace tavlin
