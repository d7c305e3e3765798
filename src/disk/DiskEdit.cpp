// Changing a disk's files: allocation by the bitmap, the descriptor and its
// data chain, the sorted index.
#include "disk/DiskEdit.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "disk/DiskCatalogue.h"
#include "disk/DiskCheck.h"
#include "disk/DiskFiad.h"
#include "disk/DiskLayout.h"

namespace tavlin {

namespace {

using Descriptor = DescriptorRecord;

// The most sectors one file can have: a chain pointer's offset has 12 bits.
constexpr int kMostFileSectors = kChainFieldMost + 1;

DiskChangeResult Failed(DiskChange change, std::string message) {
  return {change, std::move(message)};
}

void SetUnit(DiskImage& image, int unit, bool used) {
  if (unit < 0 || unit >= VolumeBlock::kBitmapUnits) return;
  uint8_t& byte = image.Sector(kVolumeSector)[static_cast<size_t>(VolumeBlock::kBitmap + unit / 8)];
  const auto bit = static_cast<uint8_t>(1 << (unit % 8));
  byte = used ? static_cast<uint8_t>(byte | bit) : static_cast<uint8_t>(byte & ~bit);
}

// The allocation units in use: those the bitmap marks, and those any file
// (other than `except`) uses.
std::vector<bool> UsedUnits(const DiskImage& image, const DiskCatalogue& catalogue,
                            const DiskEntry* except, bool withBitmap) {
  const DiskVolume& volume = catalogue.m_volume;
  std::vector<bool> used(static_cast<size_t>(volume.Units()), false);
  const auto use = [&](int sector) {
    const int unit = sector / volume.m_sectorsPerUnit;
    if (unit >= 0 && unit < volume.Units()) used[static_cast<size_t>(unit)] = true;
  };
  use(kVolumeSector);
  use(kIndexSector);
  // A last unit the disk's sectors do not fill is never given out.
  if (volume.Units() * volume.m_sectorsPerUnit > volume.m_sectors) use(volume.m_sectors - 1);
  for (const DiskEntry& entry : catalogue.m_files) {
    if (&entry == except) continue;
    use(entry.m_descriptor);
    for (int sector : entry.m_data) use(sector);
  }
  if (withBitmap) {
    for (int unit = 0; unit < volume.Units(); ++unit) {
      if (UnitMarked(image, unit)) used[static_cast<size_t>(unit)] = true;
    }
  }
  return used;
}

// Writes sector 1: the descriptors of `files` sorted by name, then zeros.
void WriteIndex(DiskImage& image, std::vector<std::pair<std::string, int>> files) {
  std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
    return IndexSortKey(a.first) < IndexSortKey(b.first);
  });
  std::span<uint8_t> index = image.Sector(kIndexSector);
  std::fill(index.begin(), index.end(), uint8_t{0});
  for (size_t i = 0; i < files.size() && i < static_cast<size_t>(kMostFiles); ++i) {
    index[2 * i] = static_cast<uint8_t>(files[i].second >> 8);
    index[2 * i + 1] = static_cast<uint8_t>(files[i].second);
  }
}

std::vector<std::pair<std::string, int>> IndexOf(const DiskCatalogue& catalogue,
                                                 const DiskEntry* except) {
  std::vector<std::pair<std::string, int>> files;
  for (const DiskEntry& entry : catalogue.m_files) {
    if (&entry != except) files.emplace_back(entry.m_name, entry.m_descriptor);
  }
  return files;
}

// Frees the units of `entry` that no other file uses.
void FreeFile(DiskImage& image, const DiskCatalogue& catalogue, const DiskEntry& entry) {
  const std::vector<bool> others = UsedUnits(image, catalogue, &entry, false);
  const int perUnit = catalogue.m_volume.m_sectorsPerUnit;
  const auto release = [&](int sector) {
    const int unit = sector / perUnit;
    if (unit < static_cast<int>(others.size()) && !others[static_cast<size_t>(unit)]) {
      SetUnit(image, unit, false);
    }
  };
  release(entry.m_descriptor);
  for (int sector : entry.m_data) release(sector);
}

// The runs of free units for `count` units of data: one run from sector 34 on
// when one is long enough, else the free units from there to the end and
// then those before it, in as few runs as they fall.
std::vector<std::pair<int, int>> DataRuns(const std::vector<bool>& used, int firstUnit, int count) {
  const int units = static_cast<int>(used.size());
  for (int start = firstUnit, length = 0; start + length < units;) {
    if (used[static_cast<size_t>(start + length)]) {
      start += length + 1;
      length = 0;
    } else if (++length == count) {
      return {{start, count}};
    }
  }
  std::vector<std::pair<int, int>> runs;
  int taken = 0;
  const auto take = [&](int from, int to) {
    for (int unit = from; unit < to && taken < count; ++unit) {
      if (used[static_cast<size_t>(unit)]) continue;
      if (!runs.empty() && runs.back().first + runs.back().second == unit) {
        ++runs.back().second;
      } else {
        runs.push_back({unit, 1});
      }
      ++taken;
    }
  };
  take(firstUnit, units);
  take(0, firstUnit);
  return runs;
}

}  // namespace

std::string TiNameProblem(std::string_view name) {
  if (IsTiName(name)) return {};
  const std::string quoted = "'" + std::string(name) + "'";
  if (name.empty()) return "an empty name is no TI name";
  if (name.size() > static_cast<size_t>(kFiadNameLength)) {
    return quoted + " is longer than a TI name's ten characters";
  }
  return quoted + " is no TI name: it may not hold a blank, a dot or a control character";
}

DiskImage BlankDisk(const DiskGeometry& geometry, std::string_view volumeName) {
  DiskImage image;
  image.m_sectors.assign(static_cast<size_t>(geometry.Bytes()), kFormatFill);
  std::span<uint8_t> block = image.Sector(kVolumeSector);
  std::fill(block.begin(), block.end(), uint8_t{0});
  std::span<uint8_t> index = image.Sector(kIndexSector);
  std::fill(index.begin(), index.end(), uint8_t{0});

  for (int i = 0; i < kFiadNameLength; ++i) {
    block[VolumeBlock::kName + i] =
        i < static_cast<int>(volumeName.size()) ? static_cast<uint8_t>(volumeName[i]) : ' ';
  }
  const int sectors = geometry.Sectors();
  block[VolumeBlock::kTotalSectors] = static_cast<uint8_t>(sectors >> 8);
  block[VolumeBlock::kTotalSectors + 1] = static_cast<uint8_t>(sectors);
  block[VolumeBlock::kSectorsPerTrack] = static_cast<uint8_t>(geometry.m_sectorsPerTrack);
  std::copy(VolumeBlock::kMarkerText.begin(), VolumeBlock::kMarkerText.end(),
            block.begin() + VolumeBlock::kMarker);
  block[VolumeBlock::kProtection] = ' ';
  block[VolumeBlock::kTracksPerSide] = static_cast<uint8_t>(geometry.m_tracksPerSide);
  block[VolumeBlock::kSides] = static_cast<uint8_t>(geometry.m_sides);
  block[VolumeBlock::kDensity] = static_cast<uint8_t>(geometry.m_density);

  const int perUnit = SectorsPerAllocationUnit(sectors);
  const int units = (sectors + perUnit - 1) / perUnit;
  SetUnit(image, kVolumeSector / perUnit, true);
  SetUnit(image, kIndexSector / perUnit, true);
  for (int unit = units; unit < VolumeBlock::kBitmapUnits; ++unit) SetUnit(image, unit, true);
  return image;
}

std::string VolumeNameFor(std::string_view fileName) {
  std::string name;
  for (char c : std::filesystem::path(fileName).stem().string()) {
    const std::string one(1, static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    if (IsTiName(one) && name.size() < static_cast<size_t>(kFiadNameLength)) name += one;
  }
  return name.empty() ? std::string("TAVLIN") : name;
}

DiskChangeResult AddDiskFile(DiskImage& image, const Fiad& fiad, bool replace) {
  if (const Outcome may = MayChangeDisk(image); !may) {
    return Failed(DiskChange::Refused, may.Message());
  }
  if (const std::string problem = TiNameProblem(fiad.m_name); !problem.empty()) {
    return Failed(DiskChange::Refused, problem);
  }
  DiskImage work = image;
  DiskCatalogue catalogue = ReadCatalogue(work);
  if (const DiskEntry* old = FindDiskFile(catalogue, fiad.m_name)) {
    if (!replace) {
      return Failed(DiskChange::NameTaken,
                    "the disk holds a file named " + fiad.m_name + " already");
    }
    FreeFile(work, catalogue, *old);
    WriteIndex(work, IndexOf(catalogue, old));
    catalogue = ReadCatalogue(work);
  }
  if (catalogue.m_files.size() >= static_cast<size_t>(kMostFiles)) {
    return Failed(DiskChange::NoRoom, "the disk holds " + std::to_string(kMostFiles) +
                                          " files, as many as its index takes");
  }
  if (fiad.m_sectors > kMostFileSectors) {
    return Failed(DiskChange::NoRoom, fiad.m_name + " has " + std::to_string(fiad.m_sectors) +
                                          " sectors, and a disk's file has at most " +
                                          std::to_string(kMostFileSectors));
  }

  const DiskVolume& volume = catalogue.m_volume;
  const int perUnit = volume.m_sectorsPerUnit;
  const int dataUnits = (fiad.m_sectors + perUnit - 1) / perUnit;
  std::vector<bool> used = UsedUnits(work, catalogue, nullptr, true);
  const int free = static_cast<int>(std::count(used.begin(), used.end(), false));
  if (free < dataUnits + 1) {
    return Failed(DiskChange::NoRoom, "there is no room for " + fiad.m_name + ": it needs " +
                                          std::to_string((dataUnits + 1) * perUnit) +
                                          " sectors with its descriptor, the disk has " +
                                          std::to_string(FreeSectors(work, volume)) + " free");
  }

  // The descriptor goes where the TI puts descriptors when there is room
  // there, else into the first free unit.
  const auto firstFree = [&](int from, int to) {
    for (int unit = from; unit < to && unit < static_cast<int>(used.size()); ++unit) {
      if (!used[static_cast<size_t>(unit)]) return unit;
    }
    return -1;
  };
  const int dataStart = (kFirstDataSector + perUnit - 1) / perUnit;
  int descriptorUnit = firstFree(kFirstDescriptorSector / perUnit, dataStart);
  if (descriptorUnit < 0) descriptorUnit = firstFree(0, static_cast<int>(used.size()));
  used[static_cast<size_t>(descriptorUnit)] = true;
  const int descriptorSector = descriptorUnit * perUnit;

  const std::vector<std::pair<int, int>> runs = DataRuns(used, dataStart, dataUnits);
  if (runs.size() > static_cast<size_t>(Descriptor::kChainPointers)) {
    return Failed(DiskChange::NoRoom, "the free sectors lie in more pieces than " + fiad.m_name +
                                          "'s data chain can hold (" +
                                          std::to_string(Descriptor::kChainPointers) + ")");
  }

  std::span<uint8_t> descriptor = work.Sector(descriptorSector);
  std::fill(descriptor.begin(), descriptor.end(), uint8_t{0});
  FillDescriptor(fiad, descriptor);
  const int chainUnit = ChainUnit(volume.m_sectors);
  int fileSector = 0;
  for (size_t i = 0; i < runs.size(); ++i) {
    const int first = runs[i].first * perUnit;
    const int count = std::min(runs[i].second * perUnit, fiad.m_sectors - fileSector);
    for (int k = 0; k < count; ++k, ++fileSector) {
      std::span<uint8_t> sector = work.Sector(first + k);
      for (int b = 0; b < kSectorBytes; ++b) {
        sector[static_cast<size_t>(b)] =
            DataByte(fiad, static_cast<size_t>(fileSector) * kSectorBytes + static_cast<size_t>(b));
      }
    }
    const auto bytes = EncodeChainPointer({first / chainUnit, fileSector - 1});
    std::copy(bytes.begin(), bytes.end(),
              descriptor.begin() + Descriptor::kChain +
                  static_cast<std::ptrdiff_t>(i) * Descriptor::kPointerBytes);
    for (int unit = runs[i].first; unit < runs[i].first + runs[i].second; ++unit) {
      SetUnit(work, unit, true);
    }
  }
  SetUnit(work, descriptorUnit, true);

  std::vector<std::pair<std::string, int>> files = IndexOf(catalogue, nullptr);
  files.emplace_back(fiad.m_name, descriptorSector);
  WriteIndex(work, std::move(files));
  image = std::move(work);
  return {};
}

DiskChangeResult DeleteDiskFile(DiskImage& image, std::string_view name) {
  if (const Outcome may = MayChangeDisk(image); !may) {
    return Failed(DiskChange::Refused, may.Message());
  }
  const DiskCatalogue catalogue = ReadCatalogue(image);
  const DiskEntry* entry = FindDiskFile(catalogue, name);
  if (entry == nullptr) {
    return Failed(DiskChange::NoSuchFile, "the disk holds no file named " + std::string(name));
  }
  FreeFile(image, catalogue, *entry);
  WriteIndex(image, IndexOf(catalogue, entry));
  return {};
}

DiskChangeResult RenameDiskFile(DiskImage& image, std::string_view from, std::string_view to) {
  if (const Outcome may = MayChangeDisk(image); !may) {
    return Failed(DiskChange::Refused, may.Message());
  }
  if (const std::string problem = TiNameProblem(to); !problem.empty()) {
    return Failed(DiskChange::Refused, problem);
  }
  const DiskCatalogue catalogue = ReadCatalogue(image);
  const DiskEntry* entry = FindDiskFile(catalogue, from);
  if (entry == nullptr) {
    return Failed(DiskChange::NoSuchFile, "the disk holds no file named " + std::string(from));
  }
  const DiskEntry* other = FindDiskFile(catalogue, to);
  if (other != nullptr && other != entry) {
    return Failed(DiskChange::NameTaken,
                  "the disk holds a file named " + std::string(to) + " already");
  }
  std::span<uint8_t> descriptor = image.Sector(entry->m_descriptor);
  for (int i = 0; i < kFiadNameLength; ++i) {
    descriptor[Descriptor::kName + i] =
        i < static_cast<int>(to.size()) ? static_cast<uint8_t>(to[i]) : ' ';
  }
  std::vector<std::pair<std::string, int>> files = IndexOf(catalogue, nullptr);
  for (auto& file : files) {
    if (file.second == entry->m_descriptor) file.first = std::string(to);
  }
  WriteIndex(image, std::move(files));
  return {};
}

}  // namespace tavlin
