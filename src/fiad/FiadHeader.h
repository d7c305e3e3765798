#pragma once
// The 128-byte header of a FIAD file, plain or TIFILES: where each field the
// program reads or writes lies, and a view that reads them from a file's bytes
// or from a FIAD slot. Every reader and writer of FIADs takes the layout from
// here.

#include <cstdint>
#include <string_view>

namespace tavlin {

inline constexpr int kHeaderBytes = 128;
inline constexpr int kSectorBytes = 256;
inline constexpr int kFiadNameLength = 10;

// The plain header; offsets from 0, numbers most significant byte first.
struct PlainHeader {
  static constexpr int kName = 0;        // the TI file name, padded with blanks
  static constexpr int kFileType = 12;   // 1: a program file
  static constexpr int kSectors = 14;    // 2 bytes; only the low byte is read
  static constexpr int kEofOffset = 16;  // bytes used in the last sector, 0 meaning 256
  static constexpr int kProgramFile = 1;
};

// The TIFILES header, as far as the program uses it; its other bytes are kept
// as they are.
struct TifilesHeader {
  static constexpr int kMarker = 0;  // the byte 7 ...
  static constexpr int kText = 1;    // ... then "TIFILES"
  static constexpr std::string_view kTextValue = "TIFILES";
  static constexpr int kSectors = 8;     // 2 bytes; the low byte is tested and used
  static constexpr int kFlags = 10;      // 1: a program file (kept as it is)
  static constexpr int kEofOffset = 12;  // bytes used in the last sector, 0 meaning 256
  static constexpr int kName = 16;       // an extended header's file name
};

// A header's fields, read from its bytes in file order: a file's first 128
// bytes, or a slot's entries 1..128.
template <typename Byte>
class FiadHeaderView {
 public:
  explicit FiadHeaderView(const Byte* header) : m_header(header) {}

  int At(int offset) const { return m_header[offset] & 0xFF; }
  int Word(int offset) const { return At(offset) << 8 | At(offset + 1); }

  // "TIFILES" at bytes 1..7 (the marker byte is not looked at).
  bool HasTifilesText() const {
    for (size_t i = 0; i < TifilesHeader::kTextValue.size(); ++i) {
      if (At(TifilesHeader::kText + static_cast<int>(i)) !=
          static_cast<uint8_t>(TifilesHeader::kTextValue[i])) {
        return false;
      }
    }
    return true;
  }

  // The sector count's low byte, and the EOF offset, of either kind.
  int SectorsLowByte(bool tifiles) const {
    return At((tifiles ? TifilesHeader::kSectors : PlainHeader::kSectors) + 1);
  }
  int Sectors(bool tifiles) const {
    return Word(tifiles ? TifilesHeader::kSectors : PlainHeader::kSectors);
  }
  int EofOffset(bool tifiles) const {
    return At(tifiles ? TifilesHeader::kEofOffset : PlainHeader::kEofOffset);
  }

 private:
  const Byte* m_header;
};

template <typename Byte>
FiadHeaderView(const Byte*) -> FiadHeaderView<Byte>;

}  // namespace tavlin
