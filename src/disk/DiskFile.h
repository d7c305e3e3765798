#pragma once
// Disk images on the host, changed as a whole: the image is read, changed in
// memory and written back at once through AtomicFile, so an interrupted or
// refused change leaves the file as it was. Both faces put FIADs on a disk
// through here (the command line's `disk add` and `--disk`, the window's
// Save to Disk Image).

#include <functional>
#include <span>
#include <string>

#include "disk/DiskEdit.h"

namespace tavlin {

// The disk made when the image file is not there yet.
struct NewDisk {
  const DiskGeometry* m_geometry = nullptr;  // null: no disk is made, the file must be there
  std::string m_volume;
};

// The geometry of a disk made where none is named: 360 KiB, DSDD.
const DiskGeometry& DefaultGeometry();

struct DiskFileChange {
  DiskChangeResult m_result;  // Done, or what stopped the change (nothing was written then)
  bool m_created = false;     // the image file was made
};

// Reads the image at `path`, changes it and writes it back whole when the
// change succeeds. When there is no file at `path` and `ifMissing` names a
// geometry, a blank disk of it is changed and written as a new file (never
// over one another program puts there meanwhile).
DiskFileChange ChangeDiskFile(const std::string& path, const NewDisk& ifMissing,
                              const std::function<DiskChangeResult(DiskImage&)>& change);

// Puts every FIAD onto the disk at `path`, or none of them: the first that
// cannot go on (a name taken and `replace` not given, no room) stops the
// change, and its message says why.
DiskFileChange PutFiadsOnDiskFile(const std::string& path, std::span<const Fiad> fiads,
                                  const NewDisk& ifMissing, bool replace);

}  // namespace tavlin
