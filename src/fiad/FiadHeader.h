#pragma once
// The 128-byte header of a FIAD file, plain (V9T9) or TIFILES: where each field
// lies. The plain header is the first bytes of the file's descriptor record on
// a TI disk; the TIFILES header holds the same fields in another order behind
// its marker. Every reader and writer of FIADs takes the layout from here.

#include <cstdint>
#include <string_view>

namespace tavlin {

inline constexpr int kHeaderBytes = 128;
inline constexpr int kSectorBytes = 256;
inline constexpr int kFiadNameLength = 10;
inline constexpr int kDateBytes = 4;  // a time word and a date word, as a disk keeps them

// The plain header; offsets from 0. Words are most significant byte first,
// except the level-3 record count, which the disk keeps least significant
// byte first.
struct PlainHeader {
  static constexpr int kName = 0;                   // the TI file name, padded with blanks
  static constexpr int kExtendedRecordLength = 10;  // 2 bytes; 0 on the TI's own disks
  static constexpr int kFlags = 12;                 // the file type (FileFlags)
  static constexpr int kRecordsPerSector = 13;
  static constexpr int kSectors = 14;    // 2 bytes
  static constexpr int kEofOffset = 16;  // bytes used in the last sector, 0 meaning 256
  static constexpr int kRecordLength = 17;
  static constexpr int kLevel3Records = 18;  // 2 bytes, least significant first
  static constexpr int kCreated = 20;        // kDateBytes
  static constexpr int kModified = 24;       // kDateBytes
  // The bytes the header takes from the disk's descriptor; the rest are 0.
  static constexpr int kDescriptorBytes = 28;
};

// The TIFILES header: the byte 7 and "TIFILES", then the descriptor's fields.
struct TifilesHeader {
  static constexpr int kMarker = 0;  // the byte 7 ...
  static constexpr int kText = 1;    // ... then "TIFILES"
  static constexpr std::string_view kTextValue = "TIFILES";
  static constexpr uint8_t kMarkerValue = 7;
  static constexpr int kSectors = 8;  // 2 bytes
  static constexpr int kFlags = 10;
  static constexpr int kRecordsPerSector = 11;
  static constexpr int kEofOffset = 12;  // bytes used in the last sector, 0 meaning 256
  static constexpr int kRecordLength = 13;
  static constexpr int kLevel3Records = 14;  // 2 bytes, least significant first
  static constexpr int kName = 16;           // an extended header's file name
  static constexpr int kCreated = 30;        // an extended header's dates, as a descriptor's
  static constexpr int kModified = 34;
};

}  // namespace tavlin
