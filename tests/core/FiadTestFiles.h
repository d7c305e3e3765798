#pragma once
// Small helpers for the FIAD tests: FIAD files built in memory, temporary
// folders, reading a written file back, and a write that the system refuses.

#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "fiad/FiadHeader.h"
#include "fiad/FiadList.h"
#include "tape/TapeLayout.h"

namespace tavlin::test {

using Bytes = std::vector<uint8_t>;

// A file of `length` bytes that starts with `head`, the rest 0, then the
// given bytes set at their offsets.
inline Bytes MakeFile(size_t length, const std::string& head,
                      std::initializer_list<std::pair<size_t, uint8_t>> pokes = {}) {
  Bytes bytes(length, 0);
  for (size_t i = 0; i < head.size() && i < length; ++i) bytes[i] = static_cast<uint8_t>(head[i]);
  for (const auto& [offset, value] : pokes) {
    if (offset < length) bytes[offset] = value;
  }
  return bytes;
}

// A plain header with the name padded with blanks, a program file of
// `sectors` sectors (low byte) and the EOF offset; the data bytes count up from 1.
inline Bytes MakePlainFiad(const std::string& name, size_t length, uint8_t sectors,
                           uint8_t eofOffset) {
  Bytes bytes(length, 0);
  for (size_t i = 0; i < kFiadNameLength; ++i) {
    bytes[PlainHeader::kName + i] = i < name.size() ? name[i] : ' ';
  }
  bytes[PlainHeader::kFileType] = PlainHeader::kProgramFile;
  bytes[PlainHeader::kSectors + 1] = sectors;
  bytes[PlainHeader::kEofOffset] = eofOffset;
  for (size_t i = kHeaderBytes; i < length; ++i) bytes[i] = static_cast<uint8_t>(i - 127);
  return bytes;
}

// A TIFILES header: 7 "TIFILES", the sector count, a program file's flags, the
// EOF offset, and the extended header's name field when given.
inline Bytes MakeTifiles(size_t length, uint8_t sectors, uint8_t eofOffset,
                         const std::string& nameField = {}) {
  Bytes bytes(length, 0);
  bytes[TifilesHeader::kMarker] = 7;
  for (size_t i = 0; i < TifilesHeader::kTextValue.size(); ++i) {
    bytes[TifilesHeader::kText + i] = static_cast<uint8_t>(TifilesHeader::kTextValue[i]);
  }
  bytes[TifilesHeader::kSectors + 1] = sectors;
  bytes[TifilesHeader::kFlags] = 1;  // a program file
  bytes[TifilesHeader::kEofOffset] = eofOffset;
  for (size_t i = 0; i < nameField.size() && i < kFiadNameLength; ++i) {
    bytes[TifilesHeader::kName + i] = nameField[i];
  }
  for (size_t i = kHeaderBytes; i < length; ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  return bytes;
}

// A list slot holding a program of `records` tape records under a plain
// header, as a conversion leaves it: data byte i (from 0) is dataByte(i).
template <typename DataByte>
FiadSlot ProgramSlot(const std::string& name, int records, DataByte dataByte) {
  FiadSlot slot;
  const int bytes = records * kRecordBytes;
  for (int i = 0; i < kFiadNameLength; ++i) {
    SetHeaderByte(slot, PlainHeader::kName + i, i < static_cast<int>(name.size()) ? name[i] : ' ');
  }
  SetHeaderByte(slot, PlainHeader::kFileType, PlainHeader::kProgramFile);
  SetHeaderByte(slot, PlainHeader::kSectors + 1, (bytes + kSectorBytes - 1) / kSectorBytes);
  SetHeaderByte(slot, PlainHeader::kEofOffset, bytes % kSectorBytes);
  for (int i = 0; i < bytes; ++i) slot.m_entries[kSlotFirstData + i] = dataByte(i) & 0xFF;
  slot.m_entries[kSlotRecordCount] = static_cast<int16_t>(records);
  slot.m_used = true;
  return slot;
}

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
 public:
  TempDir() {
    std::random_device random;
    m_path = std::filesystem::temp_directory_path() /
             ("tavlin-test-" + std::to_string(random()) + "-" + std::to_string(random()));
    std::filesystem::create_directories(m_path);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string File(const std::string& name) const { return (m_path / name).string(); }
  // Writes `bytes` as the file `name` in the folder and returns its path.
  std::string Write(const std::string& name, const Bytes& bytes) const;
  const std::filesystem::path& Path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

inline Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

inline std::string TempDir::Write(const std::string& name, const Bytes& bytes) const {
  const std::string path = File(name);
  WriteAll(path, bytes);
  return path;
}

// While alive, no file of this process may grow beyond `limit` bytes: a write
// past it fails as on a full disk (works for root too, unlike permissions).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t limit) {
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &m_old);
    rlimit lowered = m_old;
    lowered.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_old);
    std::signal(SIGXFSZ, m_oldHandler);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit m_old{};
  void (*m_oldHandler)(int) = nullptr;
};

}  // namespace tavlin::test
