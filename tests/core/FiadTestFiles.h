#pragma once
// Small helpers for the FIAD tests: FIAD files built in memory, temporary
// folders (TempDir.h), reading a written file back, and a write that the system refuses.

#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "TempDir.h"
#include "fiad/Fiad.h"
#include "fiad/FiadHeader.h"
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
  bytes[PlainHeader::kFlags] = FileFlags::kProgram;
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
  bytes[TifilesHeader::kFlags] = FileFlags::kProgram;
  bytes[TifilesHeader::kEofOffset] = eofOffset;
  for (size_t i = 0; i < nameField.size() && i < kFiadNameLength; ++i) {
    bytes[TifilesHeader::kName + i] = nameField[i];
  }
  for (size_t i = kHeaderBytes; i < length; ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  return bytes;
}

// The data of `records` tape records, as a program image for ProgramFiad:
// data byte i (from 0) is dataByte(i).
template <typename DataByte>
Bytes RecordImage(int records, DataByte dataByte) {
  Bytes image(static_cast<size_t>(records) * kRecordBytes);
  for (size_t i = 0; i < image.size(); ++i) {
    image[i] = static_cast<uint8_t>(dataByte(static_cast<int>(i)) & 0xFF);
  }
  return image;
}

inline Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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
