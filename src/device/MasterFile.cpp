#include "device/MasterFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace tavlin {

MasterFile::~MasterFile() {
  Close();
}

Outcome MasterFile::Create(const std::string& path, SoundFormat format, bool replace) {
  m_path = path;
  m_channels = format.m_channels;
  const int flags = O_RDWR | O_CREAT | O_CLOEXEC | (replace ? O_TRUNC : O_EXCL);
  m_fd = ::open(path.c_str(), flags, 0666);
  if (m_fd < 0) {
    if (errno == EEXIST) {
      return Outcome::Fail("'" + path + "' is already there; give another master file (or " +
                           "allow replacing it).");
    }
    return Outcome::Fail("The master recording '" + path +
                         "' cannot be created: " + std::strerror(errno) + ".");
  }
  SF_INFO info{};
  info.samplerate = format.m_rate;
  info.channels = format.m_channels;
  info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  SF_VIRTUAL_IO io{&MasterFile::Length, &MasterFile::Seek, &MasterFile::ReadBytes,
                   &MasterFile::WriteBytes, &MasterFile::Tell};
  m_file = sf_open_virtual(&io, SFM_WRITE, &info, this);
  if (m_file == nullptr) return Failed("cannot be created");
  return Outcome::Ok();
}

Outcome MasterFile::Write(std::span<const int16_t> frames) {
  if (m_file == nullptr) return Outcome::Fail("The master recording '" + m_path + "' is closed.");
  const auto count = static_cast<sf_count_t>(frames.size() / static_cast<size_t>(m_channels));
  const sf_count_t wrote = sf_writef_short(m_file, frames.data(), count);
  if (wrote > 0) m_frames += wrote;
  if (wrote != count || m_errno != 0) return Failed("could not be written on");
  return Outcome::Ok();
}

Outcome MasterFile::Close() {
  Outcome outcome = Outcome::Ok();
  const bool broken = m_errno != 0;
  if (m_file != nullptr) {
    const int error = sf_close(m_file);
    m_file = nullptr;
    // A write that failed said so already; what reached the disk is kept.
    if (!broken && (error != 0 || m_errno != 0)) outcome = Failed("could not be finished");
  }
  if (broken && m_fd >= 0) SetLengthFromFrames();
  if (m_fd >= 0) {
    if (::close(m_fd) != 0 && outcome) {
      m_errno = errno;
      outcome = Failed("could not be finished");
    }
    m_fd = -1;
  }
  return outcome;
}

// A FLAC file whose writing was cut short never got its length: its header
// says 0 samples, which readers take for "unknown". The frames that can be
// read are counted and the count put in the header (in place: it takes no
// room), so the master opens as any recording.
void MasterFile::SetLengthFromFrames() {
  if (::lseek(m_fd, 0, SEEK_SET) != 0) return;
  m_errno = 0;
  SF_INFO info{};
  SF_VIRTUAL_IO io{&MasterFile::Length, &MasterFile::Seek, &MasterFile::ReadBytes,
                   &MasterFile::WriteBytes, &MasterFile::Tell};
  SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, this);
  if (file == nullptr) return;
  std::vector<short> block(4096 * static_cast<size_t>(info.channels));
  uint64_t frames = 0;
  for (sf_count_t got; (got = sf_readf_short(file, block.data(), 4096)) > 0;) {
    frames += static_cast<uint64_t>(got);
  }
  sf_close(file);
  // STREAMINFO follows "fLaC" and its block header; its 36-bit sample count
  // takes the low half of byte 21 of the file and bytes 22 to 25.
  uint8_t bytes[8];
  if (::pread(m_fd, bytes, 8, 18) != 8) return;
  const uint64_t said = (static_cast<uint64_t>(bytes[3] & 0x0F) << 32) |
                        (static_cast<uint64_t>(bytes[4]) << 24) | (bytes[5] << 16) |
                        (bytes[6] << 8) | bytes[7];
  if (said != 0 || frames == 0 || frames >= (uint64_t{1} << 36)) return;
  bytes[3] = static_cast<uint8_t>((bytes[3] & 0xF0) | ((frames >> 32) & 0x0F));
  for (int k = 0; k < 4; ++k) bytes[4 + k] = static_cast<uint8_t>(frames >> (24 - 8 * k));
  if (::pwrite(m_fd, bytes, 8, 18) == 8) m_frames = static_cast<int64_t>(frames);
}

Outcome MasterFile::Failed(const std::string& what) {
  const std::string reason =
      m_errno != 0 ? std::strerror(m_errno) : std::string(sf_strerror(m_file));
  return Outcome::Fail("The master recording '" + m_path + "' " + what + " (" + reason + ").");
}

sf_count_t MasterFile::Length(void* self) {
  auto& file = *static_cast<MasterFile*>(self);
  const off_t here = ::lseek(file.m_fd, 0, SEEK_CUR);
  const off_t end = ::lseek(file.m_fd, 0, SEEK_END);
  ::lseek(file.m_fd, here, SEEK_SET);
  return end;
}

sf_count_t MasterFile::Seek(sf_count_t offset, int whence, void* self) {
  auto& file = *static_cast<MasterFile*>(self);
  const off_t at = ::lseek(file.m_fd, offset, whence);
  if (at < 0 && file.m_errno == 0) file.m_errno = errno;
  return at;
}

sf_count_t MasterFile::ReadBytes(void* out, sf_count_t count, void* self) {
  auto& file = *static_cast<MasterFile*>(self);
  const ssize_t got = ::read(file.m_fd, out, static_cast<size_t>(count));
  return got < 0 ? 0 : got;
}

sf_count_t MasterFile::WriteBytes(const void* bytes, sf_count_t count, void* self) {
  auto& file = *static_cast<MasterFile*>(self);
  const char* data = static_cast<const char*>(bytes);
  sf_count_t done = 0;
  while (done < count) {
    const ssize_t wrote = ::write(file.m_fd, data + done, static_cast<size_t>(count - done));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      if (file.m_errno == 0) file.m_errno = wrote < 0 ? errno : ENOSPC;
      break;
    }
    done += wrote;
  }
  return done;
}

sf_count_t MasterFile::Tell(void* self) {
  return ::lseek(static_cast<MasterFile*>(self)->m_fd, 0, SEEK_CUR);
}

}  // namespace tavlin
