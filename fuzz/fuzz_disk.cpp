// Any bytes as a disk image. The input is tried as a file of its own, and,
// since a disk image has one of a few sizes, also laid over the first
// sectors of an image of a chosen shape: byte 0 picks a geometry (a sound
// disk of three files) or a PC99 track dump (every sector mark in place), the
// rest covers the volume block, the index, the descriptors and what follows.
// The reader takes the image or says why; every file it lists is taken off
// or refused with a reason; the check runs; and where the disk may be
// changed, a file put on, renamed and deleted leaves it sound and reads back
// as it went on. Nothing may crash, hang or read outside the image.
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "disk/DiskCatalogue.h"
#include "disk/DiskCheck.h"
#include "disk/DiskEdit.h"
#include "disk/DiskGeometry.h"
#include "disk/TrackDump.h"

namespace {

using namespace tavlin;

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

Fiad MadeFiad(const char* name, uint8_t flags, int sectors, int seed) {
  Fiad fiad;
  fiad.m_name = name;
  fiad.m_flags = FileFlags(flags);
  fiad.m_sectors = sectors;
  fiad.m_recordsPerSector = (flags & FileFlags::kProgram) != 0 ? 0 : 3;
  fiad.m_recordLength = (flags & FileFlags::kProgram) != 0 ? 0 : 80;
  fiad.m_level3Records = (flags & FileFlags::kVariable) != 0 ? sectors : 0;
  fiad.m_data.resize(static_cast<size_t>(sectors) * kSectorBytes);
  for (size_t i = 0; i < fiad.m_data.size(); ++i) {
    fiad.m_data[i] = static_cast<uint8_t>(i * 13 + static_cast<size_t>(seed));
  }
  return fiad;
}

// A sound disk of `geometry` with three files, as bytes.
std::vector<uint8_t> SoundDisk(const DiskGeometry& geometry) {
  DiskImage disk = BlankDisk(geometry, "FUZZ");
  AddDiskFile(disk, MadeFiad("PROG", FileFlags::kProgram, 5, 1), false);
  AddDiskFile(disk, MadeFiad("TEXT", FileFlags::kVariable, 9, 2), false);
  AddDiskFile(disk, MadeFiad("TABLE", 0, 4, 3), false);
  return SectorDumpBytes(disk);
}

// A track dump's bytes with every sector's ID and data marks where the
// layout has them, and the sector numbers in their IDs.
std::vector<uint8_t> MarkedTracks(const TrackLayout& layout, int tracks) {
  std::vector<uint8_t> dump(static_cast<size_t>(tracks) * layout.m_trackBytes, 0);
  for (int track = 0; track < tracks; ++track) {
    for (int slot = 0; slot < layout.m_sectorsPerTrack; ++slot) {
      const size_t at = static_cast<size_t>(track) * layout.m_trackBytes +
                        static_cast<size_t>(layout.m_firstSector + slot * layout.m_sectorBytes);
      dump[at + static_cast<size_t>(layout.m_idMark)] = kSectorIdMark;
      dump[at + static_cast<size_t>(layout.m_idMark) + 3] = static_cast<uint8_t>(slot);
      dump[at + static_cast<size_t>(layout.m_dataMark)] = kSectorDataMark;
    }
  }
  return dump;
}

void Exercise(std::span<const uint8_t> bytes) {
  const DiskRead read = ReadDiskImage(bytes);
  if (!read.m_image) {
    Require(!read.m_reason.empty());
    return;
  }
  DiskImage image = *read.m_image;
  const DiskCatalogue catalogue = ReadCatalogue(image);
  for (const DiskEntry& entry : catalogue.m_files) {
    const FiadRead taken = TakeDiskFile(image, entry, FiadHeaderKind::Tifiles);
    Require(taken.m_fiad.has_value() == entry.m_fault.empty());
    if (taken.m_fiad) {
      Require(taken.m_fiad->m_data.size() == static_cast<size_t>(entry.m_sectors) * kSectorBytes);
    } else {
      Require(!taken.m_reason.empty());
    }
  }
  const std::vector<DiskFinding> findings = CheckDisk(image);
  const bool faults = std::any_of(findings.begin(), findings.end(), [](const DiskFinding& f) {
    return f.m_level == FindingLevel::Fault;
  });
  const bool may = MayChangeDisk(image).IsOk();
  Require(may == (!faults && image.m_kind == DiskImageKind::SectorDump));
  if (image.m_kind == DiskImageKind::SectorDump) {
    // Written and read again, a sector dump is what it was.
    const DiskRead again = ReadDiskImage(SectorDumpBytes(image));
    Require(again.m_image && again.m_image->m_sectors == image.m_sectors);
  }
  if (!may) return;

  const Fiad added = MadeFiad("ADDED", FileFlags::kInternal, 3, 7);
  if (AddDiskFile(image, added, false)) {
    Require(MayChangeDisk(image).IsOk());
    const DiskCatalogue after = ReadCatalogue(image);
    const DiskEntry* entry = FindDiskFile(after, "ADDED");
    Require(entry != nullptr);
    const FiadRead back = TakeDiskFile(image, *entry, FiadHeaderKind::Plain);
    Require(back.m_fiad && back.m_fiad->m_data == added.m_data);
    // The disk may hold a RENAMED of its own: then the name is taken.
    const bool taken = FindDiskFile(after, "RENAMED") != nullptr;
    const DiskChangeResult renamed = RenameDiskFile(image, "ADDED", "RENAMED");
    Require(taken ? renamed.m_change == DiskChange::NameTaken : static_cast<bool>(renamed));
    Require(MayChangeDisk(image).IsOk());
    Require(static_cast<bool>(DeleteDiskFile(image, taken ? "ADDED" : "RENAMED")));
    Require(MayChangeDisk(image).IsOk());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);
  Exercise(input);
  if (size < 2) return 0;

  // The images to lay the input over, made once.
  static const std::vector<std::vector<uint8_t>> kShapes = [] {
    std::vector<std::vector<uint8_t>> shapes;
    for (const DiskGeometry& geometry : DiskGeometries()) shapes.push_back(SoundDisk(geometry));
    shapes.push_back(MarkedTracks(kFmTrack, 80));
    shapes.push_back(MarkedTracks(kMfmTrack, 80));
    return shapes;
  }();
  std::vector<uint8_t> image = kShapes[data[0] % kShapes.size()];
  std::copy_n(input.begin() + 1, std::min(size - 1, image.size()), image.begin());
  Exercise(image);
  return 0;
}
