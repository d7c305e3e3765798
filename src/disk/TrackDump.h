#pragma once
// The PC99 track dump: every track of the disk as the controller reads it
// back, gaps, address marks and CRC bytes included, without clock bits. The
// sectors stand at fixed places in each track, so their data is found by
// position; each sector's ID field says which sector of the track it is.

#include <cstdint>
#include <span>
#include <vector>

namespace tavlin {

struct TrackLayout {
  int m_trackBytes;       // 3253 FM, 6872 MFM
  int m_sectorsPerTrack;  // 9 FM, 18 MFM
  int m_firstSector;      // where the first sector's sync bytes start (after gap 1)
  int m_sectorBytes;      // from one sector's sync to the next one's
  int m_idMark;           // the ID address mark 0xFE, from the sector's start
  int m_dataMark;         // the data mark 0xFB (or 0xF8 deleted), from the sector's start
};

// FM: gap 1 of 16 bytes, nine sectors of 334 (6 sync, the ID mark, track,
// side, sector, size, CRC, gap 2, 6 sync, the data mark, 256 bytes, CRC, gap
// 3) and a gap 4 of 231. MFM: gap 1 of 40, eighteen sectors of 340 (marks
// behind three A1 bytes each) and a gap 4 of 712.
inline constexpr TrackLayout kFmTrack = {3253, 9, 16, 334, 6, 30};
inline constexpr TrackLayout kMfmTrack = {6872, 18, 40, 340, 13, 57};

inline constexpr uint8_t kSectorIdMark = 0xFE;
inline constexpr uint8_t kSectorDataMark = 0xFB;
inline constexpr uint8_t kDeletedSectorMark = 0xF8;
inline constexpr int kIdFieldBytes = 4;  // track, side, sector, size code

// The layout of a dump of `length` bytes: a whole number of 40, 80 or 160
// tracks (one side of 40, two sides of 40 or 80); null otherwise.
const TrackLayout* TrackLayoutOfSize(int64_t length);

// The tracks of the first sectors of track 0 carry their marks where the
// layout puts them (five sectors looked at, of the bytes given).
bool HasAddressMarks(const TrackLayout& layout, std::span<const uint8_t> head);

struct TrackDumpSectors {
  std::vector<uint8_t> m_sectors;  // every sector of the disk, in logical order
  std::vector<int> m_missing;      // logical sectors no track held
};

// The sectors of a dump of `layout`. Side 0's tracks count up from the rim;
// the TI numbers side 1's tracks from the hub back out, so side 1's track t of
// T comes at logical track 2T - 1 - t.
TrackDumpSectors TrackDumpToSectors(const TrackLayout& layout, std::span<const uint8_t> dump);

}  // namespace tavlin
