#pragma once
// Where a TI disk keeps what: the volume information block in sector 0, the
// file descriptor index in sector 1, a descriptor record for every file with
// the data chain pointers that say where its sectors lie, and the allocation
// bitmap. Every reader and writer of disk images takes the layout from here.

#include <array>
#include <cstdint>
#include <string_view>

#include "fiad/FiadHeader.h"

namespace tavlin {

inline constexpr int kVolumeSector = 0;
inline constexpr int kIndexSector = 1;
// The TI's controller puts descriptors in sectors 2 to 33 and file data from
// sector 34 on; a disk made or changed here does the same.
inline constexpr int kFirstDescriptorSector = 2;
inline constexpr int kFirstDataSector = 34;
// What a newly formatted disk holds in the sectors no file uses.
inline constexpr uint8_t kFormatFill = 0xE5;

// Sector 0, the volume information block. Words are most significant byte first.
struct VolumeBlock {
  static constexpr int kName = 0;  // 10 bytes, padded with blanks
  static constexpr int kTotalSectors = 10;
  static constexpr int kSectorsPerTrack = 12;
  static constexpr int kMarker = 13;  // "DSK"
  static constexpr std::string_view kMarkerText = "DSK";
  static constexpr int kProtection = 16;  // 'P' when the disk is protected, else a blank
  static constexpr uint8_t kProtectedMark = 'P';
  static constexpr int kTracksPerSide = 17;
  static constexpr int kSides = 18;
  static constexpr int kDensity = 19;   // 0 or 1 single (FM), 2 double, 3 high, 4 ultra
  static constexpr int kReserved = 20;  // 36 bytes: 0, or a Myarc controller's subfolders
  // The allocation bitmap: bit 0 (the lowest) of its first byte stands for the
  // first allocation unit; a set bit is a unit in use. The bytes past the
  // disk's units are 0xFF.
  static constexpr int kBitmap = 56;
  static constexpr int kBitmapBytes = 200;
  static constexpr int kBitmapUnits = kBitmapBytes * 8;
};

// Sector 1: the descriptors' sector numbers, 2 bytes each, most significant
// first, sorted by file name and ended by the first 0. Always sector numbers,
// also on a disk of allocation units of several sectors.
inline constexpr int kIndexSlots = kSectorBytes / 2;
inline constexpr int kMostFiles = kIndexSlots - 1;  // the last slot stays 0

// A file descriptor record. Its first bytes are what a plain FIAD header
// holds, at the same places.
struct DescriptorRecord {
  static constexpr int kName = PlainHeader::kName;
  static constexpr int kExtendedRecordLength = PlainHeader::kExtendedRecordLength;
  static constexpr int kFlags = PlainHeader::kFlags;
  static constexpr int kRecordsPerSector = PlainHeader::kRecordsPerSector;
  static constexpr int kSectors = PlainHeader::kSectors;  // 2 bytes: the data sectors
  static constexpr int kEofOffset = PlainHeader::kEofOffset;
  static constexpr int kRecordLength = PlainHeader::kRecordLength;
  // 2 bytes, least significant first: the records of a FIXED file, the
  // sectors of a VARIABLE one.
  static constexpr int kLevel3Records = PlainHeader::kLevel3Records;
  static constexpr int kCreated = PlainHeader::kCreated;
  static constexpr int kModified = PlainHeader::kModified;
  static constexpr int kHeaderBytes = PlainHeader::kDescriptorBytes;
  // The data chain: 76 pointers of 3 bytes; one whose start is 0 ends it.
  static constexpr int kChain = 28;
  static constexpr int kChainPointers = 76;
  static constexpr int kPointerBytes = 3;
};

// One data chain pointer: a run of a file's sectors. `m_start` is the run's
// first sector (in chain units, see ChainUnit), `m_lastOffset` the file
// sector (from 0) the run ends with; each field has 12 bits.
struct ChainPointer {
  int m_start = 0;
  int m_lastOffset = 0;
  constexpr bool operator==(const ChainPointer&) const = default;
};
inline constexpr int kChainFieldMost = 0xFFF;

// The three bytes hold the start's low byte, then the start's high nibble
// under the offset's low nibble, then the offset's high byte.
constexpr ChainPointer DecodeChainPointer(uint8_t b0, uint8_t b1, uint8_t b2) {
  return {b0 | (b1 & 0x0F) << 8, b1 >> 4 | b2 << 4};
}
constexpr std::array<uint8_t, 3> EncodeChainPointer(ChainPointer pointer) {
  return {static_cast<uint8_t>(pointer.m_start & 0xFF),
          static_cast<uint8_t>((pointer.m_start >> 8 & 0x0F) | (pointer.m_lastOffset & 0x0F) << 4),
          static_cast<uint8_t>(pointer.m_lastOffset >> 4 & 0xFF)};
}

}  // namespace tavlin
