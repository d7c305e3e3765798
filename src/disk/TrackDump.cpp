// PC99 track dumps: the sectors taken off their tracks by position.
#include "disk/TrackDump.h"

#include <algorithm>

#include "fiad/FiadHeader.h"

namespace tavlin {

namespace {

constexpr int kTrackCounts[] = {40, 80, 160};
constexpr int kMarkedSectorsLookedAt = 5;

int TrackCount(const TrackLayout& layout, int64_t length) {
  for (int tracks : kTrackCounts) {
    if (length == int64_t{tracks} * layout.m_trackBytes) return tracks;
  }
  return 0;
}

bool IsDataMark(uint8_t byte) {
  return byte == kSectorDataMark || byte == kDeletedSectorMark;
}

// Where sector slot `slot` of the track starting at `track` begins.
size_t SlotStart(const TrackLayout& layout, size_t track, int slot) {
  return track + static_cast<size_t>(layout.m_firstSector + slot * layout.m_sectorBytes);
}

}  // namespace

const TrackLayout* TrackLayoutOfSize(int64_t length) {
  for (const TrackLayout* layout : {&kFmTrack, &kMfmTrack}) {
    if (TrackCount(*layout, length) > 0) return layout;
  }
  return nullptr;
}

bool HasAddressMarks(const TrackLayout& layout, std::span<const uint8_t> head) {
  for (int slot = 0; slot < kMarkedSectorsLookedAt; ++slot) {
    const size_t start = SlotStart(layout, 0, slot);
    const size_t data = start + static_cast<size_t>(layout.m_dataMark);
    if (data >= head.size()) return false;
    if (head[start + static_cast<size_t>(layout.m_idMark)] != kSectorIdMark) return false;
    if (!IsDataMark(head[data])) return false;
  }
  return true;
}

TrackDumpSectors TrackDumpToSectors(const TrackLayout& layout, std::span<const uint8_t> dump) {
  TrackDumpSectors read;
  const int tracks = TrackCount(layout, static_cast<int64_t>(dump.size()));
  if (tracks == 0) return read;
  const int sides = tracks == kTrackCounts[0] ? 1 : 2;
  const int perSide = tracks / sides;
  const int spt = layout.m_sectorsPerTrack;
  read.m_sectors.assign(static_cast<size_t>(tracks) * spt * kSectorBytes, 0);
  std::vector<bool> found(static_cast<size_t>(tracks) * spt, false);

  for (int stored = 0; stored < tracks; ++stored) {
    const int side = stored / perSide;
    const int track = stored % perSide;
    const int logicalTrack = side == 0 ? track : 2 * perSide - 1 - track;
    const size_t trackStart = static_cast<size_t>(stored) * layout.m_trackBytes;
    for (int slot = 0; slot < spt; ++slot) {
      const size_t start = SlotStart(layout, trackStart, slot);
      const size_t id = start + static_cast<size_t>(layout.m_idMark);
      const size_t data = start + static_cast<size_t>(layout.m_dataMark) + 1;
      if (data + kSectorBytes > trackStart + layout.m_trackBytes) break;
      if (dump[id] != kSectorIdMark || !IsDataMark(dump[data - 1])) continue;
      const int sector = dump[id + 3];  // after the track and side numbers
      if (sector >= spt) continue;
      const size_t logical = static_cast<size_t>(logicalTrack) * spt + static_cast<size_t>(sector);
      if (found[logical]) continue;  // a second ID of the same sector: the first counts
      found[logical] = true;
      std::copy_n(dump.begin() + static_cast<std::ptrdiff_t>(data), kSectorBytes,
                  read.m_sectors.begin() + static_cast<std::ptrdiff_t>(logical * kSectorBytes));
    }
  }
  for (size_t logical = 0; logical < found.size(); ++logical) {
    if (!found[logical]) read.m_missing.push_back(static_cast<int>(logical));
  }
  return read;
}

}  // namespace tavlin
