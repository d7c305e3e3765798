#pragma once
// The shapes of TI floppy disks: sides, tracks a side, sectors a track and
// the recording density, the sizes of their images, and how a disk of many
// sectors counts them in allocation units.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "fiad/FiadHeader.h"

namespace tavlin {

// The density byte of the volume block.
inline constexpr int kSingleDensity = 1;  // FM, 9 sectors a track (0 is read the same)
inline constexpr int kDoubleDensity = 2;  // MFM, 16 or 18 sectors a track
inline constexpr int kHighDensity = 3;    // MFM, 36 sectors a track

struct DiskGeometry {
  std::string_view m_name;  // "SSSD", "DSDD80", ...
  int m_sides = 1;
  int m_tracksPerSide = 40;
  int m_sectorsPerTrack = 9;
  int m_density = kSingleDensity;

  constexpr int Sectors() const { return m_sides * m_tracksPerSide * m_sectorsPerTrack; }
  constexpr int64_t Bytes() const { return int64_t{Sectors()} * kSectorBytes; }
};

// Every geometry a disk can be created with and a sector dump is recognised
// by, the usual one of each size first: a 180 KiB image without a volume block
// is taken as DSSD (an SSDD disk of that size says so in its volume block).
std::span<const DiskGeometry> DiskGeometries();

// The geometry of that name, in any case ("dsdd"); null when none.
const DiskGeometry* FindGeometry(std::string_view name);
// The usual geometry of an image of `bytes` bytes; null when none has that size.
const DiskGeometry* GeometryOfSize(int64_t bytes);
// "sssd, dssd, ..., dshd80", for help texts.
std::string GeometryNames();

// The sectors one bit of the bitmap stands for: 1 on a disk of up to 1600
// sectors (the 200 bytes hold a bit for each), else the least power of two
// that brings the units within 1600.
int SectorsPerAllocationUnit(int sectors);
// What a data chain pointer's start counts: sectors on a disk of up to 3200
// sectors (12 bits reach them), allocation units on a larger one.
int ChainUnit(int sectors);

// "DSDD (2 sides, 40 tracks, 18 sectors a track)": the shape a volume block
// gives, named as a TI user names it (density 0 is taken from the sectors a
// track).
std::string GeometryText(int sides, int tracksPerSide, int sectorsPerTrack, int density);
// "DSDD", "SSSD80": the name alone.
std::string GeometryName(int sides, int tracksPerSide, int sectorsPerTrack, int density);

}  // namespace tavlin
