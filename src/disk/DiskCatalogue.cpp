// Reading a disk's files: the volume block, the index, the descriptors and
// their data chains, each pointer tested before it is followed.
#include "disk/DiskCatalogue.h"

#include <algorithm>

#include "disk/DiskFiad.h"
#include "disk/DiskGeometry.h"
#include "disk/DiskLayout.h"

namespace tavlin {

namespace {

using Descriptor = DescriptorRecord;

int Word(std::span<const uint8_t> bytes, int at) {
  return bytes[static_cast<size_t>(at)] << 8 | bytes[static_cast<size_t>(at) + 1];
}

// A name field without its trailing blanks (and zero bytes some tools pad with).
std::string NameField(std::span<const uint8_t> bytes, int at) {
  std::string name(reinterpret_cast<const char*>(bytes.data()) + at, kFiadNameLength);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
  return name;
}

bool Missing(const DiskImage& image, int sector) {
  return std::binary_search(image.m_missing.begin(), image.m_missing.end(), sector);
}

DiskVolume ReadVolume(const DiskImage& image) {
  const std::span<const uint8_t> block = image.Sector(kVolumeSector);
  DiskVolume volume;
  volume.m_name = NameField(block, VolumeBlock::kName);
  volume.m_totalSectors = Word(block, VolumeBlock::kTotalSectors);
  volume.m_sectorsPerTrack = block[VolumeBlock::kSectorsPerTrack];
  volume.m_tracksPerSide = block[VolumeBlock::kTracksPerSide];
  volume.m_sides = block[VolumeBlock::kSides];
  volume.m_density = block[VolumeBlock::kDensity];
  volume.m_protected = block[VolumeBlock::kProtection] == VolumeBlock::kProtectedMark;
  volume.m_sectors = volume.m_totalSectors == 0
                         ? image.SectorCount()
                         : std::min(volume.m_totalSectors, image.SectorCount());
  volume.m_sectorsPerUnit = SectorsPerAllocationUnit(volume.m_sectors);
  return volume;
}

std::string SectorText(int sector) {
  return "sector " + std::to_string(sector);
}

// Why a sector cannot hold a file's descriptor or data, or empty.
std::string SectorFault(const DiskImage& image, const DiskVolume& volume, int sector) {
  if (sector >= volume.m_sectors) {
    return SectorText(sector) + ", outside the disk (of " + std::to_string(volume.m_sectors) +
           " sectors)";
  }
  if (sector <= kIndexSector) return SectorText(sector) + ", which holds the disk's own blocks";
  if (Missing(image, sector)) return SectorText(sector) + ", which the track dump does not hold";
  return {};
}

// The sectors the descriptor's chain gives, in file order, into entry.m_data;
// the fault when the chain does not hold together.
std::string ReadChain(const DiskImage& image, const DiskVolume& volume,
                      std::span<const uint8_t> descriptor, DiskEntry& entry) {
  const int unit = ChainUnit(volume.m_sectors);
  std::vector<bool> seen(static_cast<size_t>(volume.m_sectors), false);
  int previous = -1;  // the file sector the runs so far end with
  for (int i = 0; i < Descriptor::kChainPointers; ++i) {
    const int at = Descriptor::kChain + i * Descriptor::kPointerBytes;
    const ChainPointer pointer =
        DecodeChainPointer(descriptor[at], descriptor[at + 1], descriptor[at + 2]);
    if (pointer.m_start == 0) break;
    if (pointer.m_lastOffset <= previous) {
      return "its data chain goes back at pointer " + std::to_string(i + 1) + " (to file sector " +
             std::to_string(pointer.m_lastOffset) + " after " + std::to_string(previous) + ")";
    }
    const int first = pointer.m_start * unit;
    for (int k = 0; k < pointer.m_lastOffset - previous; ++k) {
      const int sector = first + k;
      if (const std::string fault = SectorFault(image, volume, sector); !fault.empty()) {
        return "its data chain points at " + fault;
      }
      if (seen[static_cast<size_t>(sector)]) {
        return "its data chain comes back to " + SectorText(sector);
      }
      seen[static_cast<size_t>(sector)] = true;
      entry.m_data.push_back(sector);
    }
    previous = pointer.m_lastOffset;
  }
  if (static_cast<int>(entry.m_data.size()) != entry.m_sectors) {
    return "its descriptor counts " + std::to_string(entry.m_sectors) +
           " sectors, its data chain gives " + std::to_string(entry.m_data.size());
  }
  return {};
}

DiskEntry ReadEntry(const DiskImage& image, const DiskVolume& volume, int descriptorSector) {
  DiskEntry entry;
  entry.m_descriptor = descriptorSector;
  if (const std::string fault = SectorFault(image, volume, descriptorSector); !fault.empty()) {
    entry.m_fault = "its index entry points at " + fault;
    return entry;
  }
  const std::span<const uint8_t> descriptor = image.Sector(descriptorSector);
  entry.m_name = NameField(descriptor, Descriptor::kName);
  entry.m_flags = FileFlags(descriptor[Descriptor::kFlags]);
  entry.m_recordsPerSector = descriptor[Descriptor::kRecordsPerSector];
  entry.m_sectors = Word(descriptor, Descriptor::kSectors);
  entry.m_eofOffset = descriptor[Descriptor::kEofOffset];
  entry.m_recordLength = descriptor[Descriptor::kRecordLength];
  entry.m_level3Records =
      descriptor[Descriptor::kLevel3Records] | descriptor[Descriptor::kLevel3Records + 1] << 8;
  entry.m_fault = ReadChain(image, volume, descriptor, entry);
  return entry;
}

}  // namespace

DiskCatalogue ReadCatalogue(const DiskImage& image) {
  DiskCatalogue catalogue;
  if (image.SectorCount() <= kIndexSector || Missing(image, kVolumeSector) ||
      Missing(image, kIndexSector)) {
    catalogue.m_fault = "the image does not hold sectors 0 and 1, the disk's own blocks";
    return catalogue;
  }
  const std::span<const uint8_t> block = image.Sector(kVolumeSector);
  if (!std::equal(VolumeBlock::kMarkerText.begin(), VolumeBlock::kMarkerText.end(),
                  block.begin() + VolumeBlock::kMarker)) {
    catalogue.m_fault =
        "sector 0 holds no volume block (bytes 13 to 15 are not \"DSK\"): the disk is not "
        "formatted, or not a TI disk";
    return catalogue;
  }
  catalogue.m_volume = ReadVolume(image);
  const std::span<const uint8_t> index = image.Sector(kIndexSector);
  bool ended = false;
  for (int slot = 0; slot < kIndexSlots; ++slot) {
    const int pointer = Word(index, 2 * slot);
    if (pointer == 0) {
      ended = true;
    } else if (ended) {
      catalogue.m_strayPointers.push_back(pointer);
    } else {
      catalogue.m_files.push_back(ReadEntry(image, catalogue.m_volume, pointer));
    }
  }
  return catalogue;
}

const DiskEntry* FindDiskFile(const DiskCatalogue& catalogue, std::string_view name) {
  const std::string wanted = TrimRight(name);
  for (const DiskEntry& entry : catalogue.m_files) {
    if (!entry.m_name.empty() && entry.m_name == wanted) return &entry;
  }
  return nullptr;
}

bool UnitMarked(const DiskImage& image, int unit) {
  if (unit < 0 || unit >= VolumeBlock::kBitmapUnits) return true;
  const std::span<const uint8_t> block = image.Sector(kVolumeSector);
  if (block.empty()) return true;
  return (block[static_cast<size_t>(VolumeBlock::kBitmap + unit / 8)] >> (unit % 8) & 1) != 0;
}

int FreeSectors(const DiskImage& image, const DiskVolume& volume) {
  int free = 0;
  for (int unit = 0; unit < volume.Units(); ++unit) {
    if (!UnitMarked(image, unit)) {
      free += std::min(volume.m_sectorsPerUnit, volume.m_sectors - unit * volume.m_sectorsPerUnit);
    }
  }
  return free;
}

bool IsTiName(std::string_view name) {
  if (name.empty() || name.size() > static_cast<size_t>(kFiadNameLength)) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    const auto code = static_cast<unsigned char>(c);
    return code > ' ' && code < 127 && c != '.';
  });
}

std::string IndexSortKey(std::string_view name) {
  std::string key(name.substr(0, kFiadNameLength));
  key.resize(kFiadNameLength, ' ');
  return key;
}

std::string DiskTypeText(const DiskEntry& entry) {
  Fiad fiad;
  fiad.m_flags = FileFlags(entry.m_flags.Byte() & ~FileFlags::kProtected);
  fiad.m_recordLength = entry.m_recordLength;
  return FileTypeText(fiad);
}

FiadRead TakeDiskFile(const DiskImage& image, const DiskEntry& entry, FiadHeaderKind kind) {
  FiadRead read;
  if (!entry.m_fault.empty()) {
    read.m_reason = entry.m_fault;
    return read;
  }
  Fiad fiad;
  fiad.m_name = entry.m_name;
  fiad.m_kind = kind;
  fiad.m_flags = entry.m_flags;
  fiad.m_recordsPerSector = entry.m_recordsPerSector;
  fiad.m_sectors = entry.m_sectors;
  fiad.m_eofOffset = entry.m_eofOffset;
  fiad.m_recordLength = entry.m_recordLength;
  fiad.m_level3Records = entry.m_level3Records;
  fiad.m_data.reserve(entry.m_data.size() * kSectorBytes);
  for (int sector : entry.m_data) {
    const std::span<const uint8_t> bytes = image.Sector(sector);
    fiad.m_data.insert(fiad.m_data.end(), bytes.begin(), bytes.end());
  }
  fiad.m_keptHeader = HeaderOfDescriptor(image.Sector(entry.m_descriptor), kind);
  read.m_fiad = std::move(fiad);
  return read;
}

}  // namespace tavlin
