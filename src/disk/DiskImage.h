#pragma once
// A disk image as the program holds it: the disk's 256-byte sectors in their
// logical order, whether the image was a sector dump (the sectors one after
// another, as emulators and floppy emulators keep them) or a PC99 track dump
// (whole tracks with their address marks, which is read but not written).
// Every sector is reached through Sector(), which never reaches outside the
// image.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/Outcome.h"

namespace tavlin {

enum class DiskImageKind : uint8_t {
  SectorDump,  // the sectors in logical order
  TrackDump,   // PC99: FM or MFM tracks, side 0 then side 1, tracks ascending
};

// Some tools append a map of bad sectors, 3 sectors long, to a sector dump;
// it is kept as it came.
inline constexpr int kBadSectorMapBytes = 768;

struct DiskImage {
  DiskImageKind m_kind = DiskImageKind::SectorDump;
  std::vector<uint8_t> m_sectors;  // whole sectors, in logical order
  std::vector<uint8_t> m_trailer;  // bytes after the last sector (a bad-sector map)
  std::vector<int> m_missing;      // a track dump: the sectors its tracks do not hold, ascending

  int SectorCount() const;
  // Sector `n`, or an empty span when the image has no sector `n`.
  std::span<const uint8_t> Sector(int n) const;
  std::span<uint8_t> Sector(int n);
};

// How sure the reader is that a file is a disk image, and why.
enum class DiskEvidence : uint8_t {
  None,       // not a disk image it reads
  Size,       // the size of a disk image, nothing in it says so
  Structure,  // a volume block that fits the size, or a track dump's address marks
};

struct DiskRecognition {
  DiskEvidence m_evidence = DiskEvidence::None;
  DiskImageKind m_kind = DiskImageKind::SectorDump;
  int64_t m_sectorBytes = 0;  // a sector dump: the bytes of its sectors (the rest is a trailer)
  std::string m_reason;
};

// The bytes a recognition reads from the start of a file (less of a shorter file).
inline constexpr int kDiskRecognitionBytes = 8192;

// Recognises a file of `length` bytes from its first bytes. A sector dump has
// the size of a geometry (DiskGeometries), or of the disk its volume block
// describes, perhaps with a bad-sector map after it; its volume block says
// "DSK" at bytes 13 to 15. A track dump is 40, 80 or 160 tracks of 3253 (FM)
// or 6872 (MFM) bytes whose first track carries address marks where the
// format puts them.
DiskRecognition RecogniseDiskImage(int64_t length, std::span<const uint8_t> head);

struct DiskRead {
  std::optional<DiskImage> m_image;
  std::string m_reason;  // why the bytes are no disk image
};

// The image the bytes hold: a sector dump as it is, a track dump's sectors
// taken off its tracks (a sector whose marks are missing is listed in
// m_missing and reads as zeros).
DiskRead ReadDiskImage(std::span<const uint8_t> bytes);

// The bytes of a sector dump: the sectors and the trailer.
std::vector<uint8_t> SectorDumpBytes(const DiskImage& image);

// Reads the file at `path` as a disk image; the reason names the file.
DiskRead ReadDiskImageFile(const std::string& path);
// Writes the image as a sector dump, replacing the file as a whole (AtomicFile):
// an interrupted write leaves the old image.
Outcome WriteDiskImageFile(const DiskImage& image, const std::string& path, bool mayReplace);

}  // namespace tavlin
