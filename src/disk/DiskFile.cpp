// Disk images on the host: read, changed in memory, written back whole.
#include "disk/DiskFile.h"

#include <filesystem>

#include "disk/DiskImage.h"

namespace tavlin {

const DiskGeometry& DefaultGeometry() {
  return *FindGeometry("DSDD");
}

DiskFileChange ChangeDiskFile(const std::string& path, const NewDisk& ifMissing,
                              const std::function<DiskChangeResult(DiskImage&)>& change) {
  DiskFileChange done;
  std::error_code error;
  const bool there = std::filesystem::exists(path, error);
  DiskImage image;
  if (!there && ifMissing.m_geometry != nullptr && !error) {
    image = BlankDisk(*ifMissing.m_geometry, ifMissing.m_volume);
    done.m_created = true;
  } else {
    DiskRead read = ReadDiskImageFile(path);
    if (!read.m_image) {
      done.m_result = {DiskChange::Refused, read.m_reason};
      return done;
    }
    image = std::move(*read.m_image);
  }
  done.m_result = change(image);
  if (!done.m_result) {
    done.m_created = false;
    return done;
  }
  if (const Outcome written = WriteDiskImageFile(image, path, !done.m_created); !written) {
    done.m_result = {DiskChange::NotWritten, written.Message()};
    done.m_created = false;
  }
  return done;
}

DiskFileChange PutFiadsOnDiskFile(const std::string& path, std::span<const Fiad> fiads,
                                  const NewDisk& ifMissing, bool replace) {
  return ChangeDiskFile(path, ifMissing, [&](DiskImage& image) {
    for (const Fiad& fiad : fiads) {
      DiskChangeResult added = AddDiskFile(image, fiad, replace);
      if (!added) return added;
    }
    return DiskChangeResult{};
  });
}

}  // namespace tavlin
