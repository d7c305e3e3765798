#pragma once
// How a tape file lies on the cassette, and where its bytes land in the
// decoder's ByteStream and RecordBuffer. The decoder, the tape model, the
// repair workbench and the tests all take the layout from here.
//
// On tape: a leader of zero bytes, a data mark (255), the record count sent
// twice, then every record twice (copy A, copy B), each copy a gap of zero
// bytes, a data mark, 64 data bytes and a checksum byte, the sum of the data
// bytes modulo 256. Bytes go most significant bit first.

#include <cstdint>

#include "decode/TapeSignal.h"

namespace tavlin {

inline constexpr int kBitsPerByte = 8;
inline constexpr int kLeaderBytes = 768;     // zero bytes the computer writes before a file
inline constexpr int kGapBytes = 8;          // zero bytes before each record copy's data mark
inline constexpr int kDataMark = 0xFF;       // eight one bits
inline constexpr int kRecordBytes = 64;      // data bytes of one record
inline constexpr int kRecordCopies = 2;      // every record is sent twice
inline constexpr int kMaxTapeRecords = 255;  // the record count is one byte

// The checksum byte a copy must carry: the low byte of the sum of its data bytes.
constexpr int TapeChecksum(int sum) {
  return sum & 0xFF;
}

enum class TapeCopy : int { A = 0, B = 1 };

// --- On tape: where each part of a file lies, in bit cells from the first ---
// cell of its leader (a file's leader is kLeaderBytes long unless given).
inline constexpr int kTapeCopyBytes = kGapBytes + 1 + kRecordBytes + 1;  // 74
inline constexpr int kTapeRecordBytes = kRecordCopies * kTapeCopyBytes;  // 148
// The leader, the first data mark and the count twice (771 bytes).
constexpr int TapeHeadBytes(int leaderBytes = kLeaderBytes) {
  return leaderBytes + 1 + 2;
}
constexpr int64_t TapeMarkCell(int leaderBytes = kLeaderBytes) {
  return int64_t{leaderBytes} * kBitsPerByte;
}
// The first of the two count bytes.
constexpr int64_t TapeCountCell(int leaderBytes = kLeaderBytes) {
  return TapeMarkCell(leaderBytes) + kBitsPerByte;
}
// The first gap cell of a copy of record r (1-based); record R + 1's copy A is
// where a file of R records ends.
constexpr int64_t TapeCopyCell(int record, TapeCopy copy, int leaderBytes = kLeaderBytes) {
  return (TapeHeadBytes(leaderBytes) + int64_t{kTapeRecordBytes} * (record - 1) +
          int64_t{kTapeCopyBytes} * static_cast<int>(copy)) *
         kBitsPerByte;
}
constexpr int64_t TapeCopyMarkCell(int record, TapeCopy copy, int leaderBytes = kLeaderBytes) {
  return TapeCopyCell(record, copy, leaderBytes) + int64_t{kGapBytes} * kBitsPerByte;
}
// The first cell of data byte i (1..64) of a copy of record r.
constexpr int64_t TapeDataCell(int record, TapeCopy copy, int byte,
                               int leaderBytes = kLeaderBytes) {
  return TapeCopyMarkCell(record, copy, leaderBytes) + int64_t{byte} * kBitsPerByte;
}
constexpr int64_t TapeChecksumCell(int record, TapeCopy copy, int leaderBytes = kLeaderBytes) {
  return TapeDataCell(record, copy, kRecordBytes + 1, leaderBytes);
}
constexpr int64_t TapeFileCells(int records, int leaderBytes = kLeaderBytes) {
  return TapeCopyCell(records + 1, TapeCopy::A, leaderBytes);
}

// --- ByteStream: every byte decoded for a file, in order, from index 1 ------
// 1: the first data mark; 2 and 3: the two copies of the record count; then,
// for record r, copy A (mark, 64 data bytes, checksum) and copy B, 132 entries
// in all.
inline constexpr int kStreamFirstMark = 1;
inline constexpr int kStreamCountFirst = 2;
inline constexpr int kStreamCountSecond = 3;
inline constexpr int kStreamCopyEntries = 1 + kRecordBytes + 1;
inline constexpr int kStreamRecordEntries = kRecordCopies * kStreamCopyEntries;  // 132

// The data mark of a copy of record r (1-based): r x 132 - 128 for copy A,
// r x 132 - 62 for copy B.
constexpr int StreamMarkIndex(int record, TapeCopy copy) {
  return kStreamRecordEntries * record - (kStreamRecordEntries - kStreamCountSecond - 1) +
         static_cast<int>(copy) * kStreamCopyEntries;
}
// Data byte i (1..64) of a copy of record r.
constexpr int StreamDataIndex(int record, TapeCopy copy, int byte) {
  return StreamMarkIndex(record, copy) + byte;
}
constexpr int StreamChecksumIndex(int record, TapeCopy copy) {
  return StreamMarkIndex(record, copy) + kRecordBytes + 1;
}

// --- RecordBuffer: byte i (1..64) of record r at (r - 1) x 64 + i ------------
constexpr int RecordBufferIndex(int record, int byte) {
  return (record - 1) * kRecordBytes + byte;
}

}  // namespace tavlin
