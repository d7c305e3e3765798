#pragma once
// The check of a disk: its volume block against the image, the index (its
// pointers, its order, its end), every descriptor (its chain inside the disk,
// its counts against its data) and the bitmap against the sectors the files
// use. It says what is wrong in words; a disk Tavlin wrote has nothing to say.

#include <string>
#include <vector>

#include "core/Outcome.h"
#include "disk/DiskImage.h"

namespace tavlin {

enum class FindingLevel : uint8_t {
  Fault,  // data can be lost or misread: a file is unreadable, or the TI would overwrite one
  Note,   // odd, but nothing is lost (an unsorted index, sectors marked used that no file uses)
};

struct DiskFinding {
  FindingLevel m_level = FindingLevel::Fault;
  std::string m_text;
  bool operator==(const DiskFinding&) const = default;
};

std::vector<DiskFinding> CheckDisk(const DiskImage& image);

// Whether the disk may be changed: a sector dump without faults. Tavlin does
// not write into a disk whose blocks disagree, where a new file could land on
// an old one's sectors.
Outcome MayChangeDisk(const DiskImage& image);

}  // namespace tavlin
