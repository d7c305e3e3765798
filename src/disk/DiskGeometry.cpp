// The geometries of TI floppy disks and the allocation units of large ones.
#include "disk/DiskGeometry.h"

#include <array>
#include <cctype>

#include "disk/DiskLayout.h"

namespace tavlin {

namespace {

// The usual one of each size comes first (GeometryOfSize takes the first).
constexpr std::array<DiskGeometry, 9> kGeometries = {{
    {"SSSD", 1, 40, 9, kSingleDensity},      // 90 KiB
    {"DSSD", 2, 40, 9, kSingleDensity},      // 180 KiB
    {"SSDD", 1, 40, 18, kDoubleDensity},     // 180 KiB: the volume block tells it from DSSD
    {"DSDD", 2, 40, 18, kDoubleDensity},     // 360 KiB
    {"SSDD-16", 1, 40, 16, kDoubleDensity},  // 160 KiB, a rare early double density
    {"DSDD-16", 2, 40, 16, kDoubleDensity},  // 320 KiB
    {"DSSD80", 2, 80, 9, kSingleDensity},    // 360 KiB, as DSDD
    {"DSDD80", 2, 80, 18, kDoubleDensity},   // 720 KiB
    {"DSHD80", 2, 80, 36, kHighDensity},     // 1.44 MiB
}};

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Density 0 is single density on the TI's own disks; taken from the sectors a
// track it also names the double-density disks some tools leave with a 0.
int EffectiveDensity(int density, int sectorsPerTrack) {
  if (density >= kSingleDensity) return density;
  if (sectorsPerTrack <= 9) return kSingleDensity;
  return sectorsPerTrack <= 18 ? kDoubleDensity : kHighDensity;
}

int UsualSectorsPerTrack(int density) {
  switch (density) {
    case kSingleDensity:
      return 9;
    case kDoubleDensity:
      return 18;
    case kHighDensity:
      return 36;
    default:
      return 72;
  }
}

}  // namespace

std::span<const DiskGeometry> DiskGeometries() {
  return kGeometries;
}

const DiskGeometry* FindGeometry(std::string_view name) {
  for (const DiskGeometry& geometry : kGeometries) {
    if (SameLetters(geometry.m_name, name)) return &geometry;
  }
  return nullptr;
}

const DiskGeometry* GeometryOfSize(int64_t bytes) {
  for (const DiskGeometry& geometry : kGeometries) {
    if (geometry.Bytes() == bytes) return &geometry;
  }
  return nullptr;
}

std::string GeometryNames() {
  std::string names;
  for (const DiskGeometry& geometry : kGeometries) {
    if (!names.empty()) names += ", ";
    for (char c : geometry.m_name) {
      names.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
  }
  return names;
}

int SectorsPerAllocationUnit(int sectors) {
  int unit = 1;
  while (sectors > VolumeBlock::kBitmapUnits * unit) unit *= 2;
  return unit;
}

int ChainUnit(int sectors) {
  return sectors <= 3200 ? 1 : SectorsPerAllocationUnit(sectors);
}

std::string GeometryName(int sides, int tracksPerSide, int sectorsPerTrack, int density) {
  const int effective = EffectiveDensity(density, sectorsPerTrack);
  std::string name = sides == 1 ? "SS" : "DS";
  switch (effective) {
    case kSingleDensity:
      name += "SD";
      break;
    case kDoubleDensity:
      name += "DD";
      break;
    case kHighDensity:
      name += "HD";
      break;
    default:
      name += "UD";
      break;
  }
  if (tracksPerSide != 40) name += std::to_string(tracksPerSide);
  if (sectorsPerTrack != UsualSectorsPerTrack(effective)) {
    name += "-" + std::to_string(sectorsPerTrack);
  }
  return name;
}

std::string GeometryText(int sides, int tracksPerSide, int sectorsPerTrack, int density) {
  return GeometryName(sides, tracksPerSide, sectorsPerTrack, density) + " (" +
         std::to_string(sides) + (sides == 1 ? " side, " : " sides, ") +
         std::to_string(tracksPerSide) + " tracks, " + std::to_string(sectorsPerTrack) +
         " sectors a track)";
}

}  // namespace tavlin
