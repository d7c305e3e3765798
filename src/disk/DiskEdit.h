#pragma once
// Changing a disk: a blank disk of a geometry, a FIAD put on as a file, a file
// deleted or renamed. Each change works on the image in memory and leaves it
// as it was when it fails; the caller writes the image whole
// (WriteDiskImageFile), so the host keeps the old disk or gets the new one,
// never half of each. A changed disk is laid out as the TI's controller lays
// one out: descriptors from sector 2, data from sector 34, the index sorted.

#include <string>
#include <string_view>

#include "disk/DiskGeometry.h"
#include "disk/DiskImage.h"
#include "fiad/Fiad.h"

namespace tavlin {

// Why `name` cannot be a file's or a volume's name on a disk (IsTiName), in
// words that begin with the name; empty when it can.
std::string TiNameProblem(std::string_view name);

// A freshly formatted disk: the volume block with its bitmap (sectors 0 and 1
// used, the units past the disk marked), an empty index, every other sector
// filled as a formatter fills it.
DiskImage BlankDisk(const DiskGeometry& geometry, std::string_view volumeName);

// A volume name from an image file's name: its stem in capitals, without what
// a TI name may not hold, at most ten characters ("TAVLIN" when nothing is left).
std::string VolumeNameFor(std::string_view fileName);

enum class DiskChange : uint8_t {
  Done,
  Refused,     // the disk may not be changed (MayChangeDisk), or the name is not a TI name
  NameTaken,   // a file of that name is on the disk
  NoSuchFile,  // no file of that name is on the disk
  NoRoom,      // too few free sectors, a full index, or too many pieces of free space
  NotWritten,  // the image file could not be written (DiskFile.h)
};

struct DiskChangeResult {
  DiskChange m_change = DiskChange::Done;
  std::string m_message;  // what went wrong
  explicit operator bool() const { return m_change == DiskChange::Done; }
};

// Puts `fiad` on the disk under its name, every field of its header kept;
// a file of that name is replaced only when `replace` is given.
DiskChangeResult AddDiskFile(DiskImage& image, const Fiad& fiad, bool replace);
// Takes the file off the disk: its sectors are free again, its bytes stay.
DiskChangeResult DeleteDiskFile(DiskImage& image, std::string_view name);
DiskChangeResult RenameDiskFile(DiskImage& image, std::string_view from, std::string_view to);

}  // namespace tavlin
