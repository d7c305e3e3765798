#pragma once
// The tape layer's state for the file being decoded: the block decoder's fields,
// every byte decoded in order (ByteStream) and the 64-byte records (RecordBuffer).

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "tape/TapeLayout.h"

namespace tavlin {

inline constexpr int kByteStreamEntries = 35001;    // indexes 0..35000, 0 unused
inline constexpr int kRecordBufferEntries = 17001;  // indexes 0..17000

enum class CopyState : int8_t {
  ExpectCopyA = 0,  // the next data mark starts copy A of RecordNumber
  SkipCopyB = 1,    // copy A was good: the next copy is read past untested
  ReadCopyB = -1,   // copy A was bad: the next copy is read and tested
};

// The block decoder's fields; every file search starts from these values.
struct TapeBlockState {
  std::array<char, 9> m_bitString{};  // the bits of the byte being gathered, "0"/"1"
  int m_bitCount = 0;                 // characters in m_bitString
  bool m_markFound = false;           // gathering bytes after a data mark
  int8_t m_searchBits = 0;            // bits of the current data-mark search (wraps)
  int64_t m_searchStart = 0;          // read position where the current search began
  int16_t m_recordNumber = 0;         // 0 while the count is read, then the record
  int16_t m_recordCount = 0;          // from the second copy of the count byte
  CopyState m_copyState = CopyState::ExpectCopyA;
  int16_t m_byteInRecord = 0;  // 0 mark next, 1..64 data byte next, 65 checksum next
  int16_t m_checksumSum = 0;
  int32_t m_byteStreamIndex = 1;
  int16_t m_errorCount = 0;
  std::string m_errorList;  // "n, " for every record whose copies both failed
};

struct TapeState {
  TapeBlockState m_block;
  // Every byte decoded for the current file; doubles as the listing's work buffer.
  std::array<int16_t, kByteStreamEntries> m_byteStream{};
  // Byte i (1..64) of record r at (r - 1) * 64 + i.
  std::array<int16_t, kRecordBufferEntries> m_recordBuffer{};

  // The per-file reset: no mark, no records, an empty RecordBuffer and the
  // ByteStream from its start (its old bytes stay until overwritten).
  void StartFile() {
    m_block = TapeBlockState{};
    m_recordBuffer.fill(0);
  }
};

// The listing borrows the ByteStream as its work buffer (positions
// 0..32500); after a listing it is zero again, so a later Debug window or
// export sees no copies of the last conversion.
inline std::span<int16_t> ListingWorkBuffer(TapeState& tape) {
  return std::span<int16_t>(tape.m_byteStream);
}

}  // namespace tavlin
