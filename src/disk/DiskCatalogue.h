#pragma once
// The files of a disk as its own blocks describe them: the volume block, the
// index in sector 1, each file's descriptor record and the sectors its data
// chain gives. Every pointer is tested before it is followed, so a damaged or
// hostile disk gives its faults in words, never a read outside the image nor
// a loop.

#include <string>
#include <string_view>
#include <vector>

#include "disk/DiskImage.h"
#include "fiad/Fiad.h"
#include "fiad/FiadFile.h"

namespace tavlin {

struct DiskVolume {
  std::string m_name;      // without its trailing blanks
  int m_totalSectors = 0;  // as the volume block counts them
  int m_sectorsPerTrack = 0;
  int m_tracksPerSide = 0;
  int m_sides = 0;
  int m_density = 0;
  bool m_protected = false;
  // The disk's sectors: the block's count within the image (the image's own
  // count when the block says 0, as some disks do).
  int m_sectors = 0;
  int m_sectorsPerUnit = 1;  // SectorsPerAllocationUnit of m_sectors
  int Units() const { return (m_sectors + m_sectorsPerUnit - 1) / m_sectorsPerUnit; }
};

struct DiskEntry {
  int m_descriptor = 0;  // the sector of its descriptor record
  std::string m_name;    // without its trailing blanks; empty when the descriptor is unreadable
  FileFlags m_flags;
  int m_recordsPerSector = 0;
  int m_sectors = 0;
  int m_eofOffset = 0;
  int m_recordLength = 0;
  int m_level3Records = 0;
  std::vector<int> m_data;  // the data sectors in file order, as far as the chain is sound
  std::string m_fault;      // why the file cannot be taken off the disk; empty when it can
};

struct DiskCatalogue {
  std::string m_fault;  // why the disk's files cannot be read at all; empty when they can
  DiskVolume m_volume;
  std::vector<DiskEntry> m_files;    // in the index's order
  std::vector<int> m_strayPointers;  // index entries after its end mark
};

DiskCatalogue ReadCatalogue(const DiskImage& image);

// The file of that name (trailing blanks aside, case kept); null when none.
const DiskEntry* FindDiskFile(const DiskCatalogue& catalogue, std::string_view name);

// Whether the bitmap marks allocation unit `unit` as used.
bool UnitMarked(const DiskImage& image, int unit);
// The sectors the bitmap leaves free on the disk.
int FreeSectors(const DiskImage& image, const DiskVolume& volume);

// The type as the TI's catalogue shows it: "PROGRAM", "DIS/FIX 80", "INT/VAR 254".
std::string DiskTypeText(const DiskEntry& entry);
// A name the TI's controller takes for a file or a volume: one to ten
// characters, none of them a blank, a dot (the path separator) or a control byte.
bool IsTiName(std::string_view name);
// The name as the index sorts it: ten bytes, padded with blanks.
std::string IndexSortKey(std::string_view name);

// The sectors the TI's catalogue shows a file taking: its data and its descriptor.
inline int CatalogueSize(const DiskEntry& entry) {
  return entry.m_sectors + 1;
}

// The file as a FIAD of `kind`: its name, every field of its descriptor, its
// dates (in the header kinds that keep them) and its data sectors. Fails with
// the entry's fault.
FiadRead TakeDiskFile(const DiskImage& image, const DiskEntry& entry, FiadHeaderKind kind);

}  // namespace tavlin
