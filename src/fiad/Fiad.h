#pragma once
// A TI file as the program holds it: its name, the kind of header it is kept
// under on the host, the fields of its file descriptor and its data. A FIAD
// comes from a FIAD file, a tape or (later) a disk image, and goes out as a
// FIAD file of either header kind, a recording or a listing; each of those
// reads the fields from here, so none of them is lost on the way.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fiad/FiadHeader.h"

namespace tavlin {

enum class FiadHeaderKind : uint8_t {
  Plain,    // the first bytes of the disk's file descriptor (V9T9)
  Tifiles,  // the byte 7, "TIFILES", then the descriptor's fields
};

// The file type byte of a descriptor. It is kept as the byte it was read as,
// so bits this program does not know survive a round trip.
class FileFlags {
 public:
  static constexpr uint8_t kProgram = 0x01;    // a memory image (else a data file)
  static constexpr uint8_t kInternal = 0x02;   // INTERNAL data (else DISPLAY)
  static constexpr uint8_t kProtected = 0x08;  // copy-protected
  static constexpr uint8_t kVariable = 0x80;   // VARIABLE records (else FIXED)

  constexpr FileFlags() = default;
  constexpr explicit FileFlags(uint8_t byte) : m_byte(byte) {}

  constexpr uint8_t Byte() const { return m_byte; }
  constexpr bool Program() const { return (m_byte & kProgram) != 0; }
  constexpr bool Internal() const { return (m_byte & kInternal) != 0; }
  constexpr bool Protected() const { return (m_byte & kProtected) != 0; }
  constexpr bool Variable() const { return (m_byte & kVariable) != 0; }
  constexpr bool operator==(const FileFlags&) const = default;

 private:
  uint8_t m_byte = 0;
};

// A header as it was read, with the kind it belongs to.
struct KeptHeader {
  FiadHeaderKind m_kind = FiadHeaderKind::Plain;
  std::array<uint8_t, kHeaderBytes> m_bytes{};
};

struct Fiad {
  std::string m_name;  // the FIAD's name: at most ten characters, no trailing blanks
  FiadHeaderKind m_kind = FiadHeaderKind::Plain;
  FileFlags m_flags;
  int m_recordsPerSector = 0;   // 0..255; 0 for a program file
  int m_sectors = 0;            // 0..65535: the data sectors of 256 bytes the header counts
  int m_eofOffset = 0;          // 0..255: bytes used in the last sector, 0 meaning all 256
  int m_recordLength = 0;       // 0..255; 0 for a program file
  int m_level3Records = 0;      // 0..65535
  std::vector<uint8_t> m_data;  // the data bytes as they came (a file may hold fewer or more
                                // than its sectors)
  // The header the FIAD was read with. Written back in that kind, the bytes
  // no field above describes (dates, padding, a TIFILES name field) stay as
  // they were; a FIAD made here, or written in the other kind, gets a header
  // built from the fields alone.
  std::optional<KeptHeader> m_keptHeader;
};

// The text without its trailing blanks (code 32); blanks only give the empty
// text. Names are compared as exact texts after it.
std::string TrimRight(std::string_view text);

// A program file from a name and the memory image a TI saves: a plain
// header, the image in whole sectors (the rest of the last one zeros), and the
// EOF offset where the image ends. A tape file is a whole number of 64-byte
// records, so the image of a tape file ends at a record's end.
Fiad ProgramFiad(std::string_view name, std::span<const uint8_t> image);

// The 64-byte records a tape of this FIAD carries, as its header counts them:
// the sectors up to the EOF offset, (256 x sectors - (256 - EOF)) / 64 rounded
// up (an EOF offset of 0 counts all 256 bytes of the last sector); 0 for a
// header that counts no bytes. The recording, `info` and `encode` all use it.
int TapeRecords(const Fiad& fiad);

// Data byte `index` (from 0), or 0 where the FIAD holds no byte there.
inline uint8_t DataByte(const Fiad& fiad, size_t index) {
  return index < fiad.m_data.size() ? fiad.m_data[index] : uint8_t{0};
}

// "PROGRAM", "DIS/FIX 80", "INT/VAR 254", ... as a TI catalogue shows the
// file's type, with " protected" when it is.
std::string FileTypeText(const Fiad& fiad);

}  // namespace tavlin
