// Disk images: recognising sector and track dumps, reading them into the
// disk's sectors, and writing a sector dump back whole.
#include "disk/DiskImage.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/AtomicFile.h"
#include "disk/DiskGeometry.h"
#include "disk/DiskLayout.h"
#include "disk/TrackDump.h"

namespace tavlin {

namespace {

// No image is longer than a 1.44 MiB sector dump with its bad-sector map.
constexpr int64_t kLongestImage = int64_t{5760} * kSectorBytes + kBadSectorMapBytes;

bool HasMarker(std::span<const uint8_t> head) {
  if (head.size() < static_cast<size_t>(VolumeBlock::kMarker + VolumeBlock::kMarkerText.size())) {
    return false;
  }
  return std::equal(VolumeBlock::kMarkerText.begin(), VolumeBlock::kMarkerText.end(),
                    head.begin() + VolumeBlock::kMarker);
}

int Word(std::span<const uint8_t> bytes, int at) {
  return bytes[static_cast<size_t>(at)] << 8 | bytes[static_cast<size_t>(at) + 1];
}

// A sector dump of `body` bytes of sectors; the recognition, or None.
DiskRecognition SectorDump(int64_t body, bool withMap, std::span<const uint8_t> head) {
  DiskRecognition recognition;
  recognition.m_kind = DiskImageKind::SectorDump;
  recognition.m_sectorBytes = body;
  const DiskGeometry* sized = GeometryOfSize(body);
  const bool marked = HasMarker(head);
  const std::string map = withMap ? ", and a bad-sector map after them" : "";
  if (marked) {
    const int total = Word(head, VolumeBlock::kTotalSectors);
    if (sized != nullptr || (total > 0 && int64_t{total} * kSectorBytes == body)) {
      recognition.m_evidence = DiskEvidence::Structure;
      recognition.m_reason =
          "a volume block (\"DSK\") for " +
          GeometryText(head[VolumeBlock::kSides], head[VolumeBlock::kTracksPerSide],
                       head[VolumeBlock::kSectorsPerTrack], head[VolumeBlock::kDensity]) +
          ", in a sector dump of " + std::to_string(body / kSectorBytes) + " sectors" + map;
      return recognition;
    }
  }
  if (sized != nullptr) {
    recognition.m_evidence = DiskEvidence::Size;
    recognition.m_reason = "the size of a sector dump for " + std::string(sized->m_name) + map +
                           ", but no volume block (bytes 13 to 15 are not \"DSK\")";
  }
  return recognition;
}

}  // namespace

int DiskImage::SectorCount() const {
  return static_cast<int>(m_sectors.size() / kSectorBytes);
}

std::span<const uint8_t> DiskImage::Sector(int n) const {
  if (n < 0 || n >= SectorCount()) return {};
  return std::span(m_sectors).subspan(static_cast<size_t>(n) * kSectorBytes, kSectorBytes);
}

std::span<uint8_t> DiskImage::Sector(int n) {
  if (n < 0 || n >= SectorCount()) return {};
  return std::span(m_sectors).subspan(static_cast<size_t>(n) * kSectorBytes, kSectorBytes);
}

DiskRecognition RecogniseDiskImage(int64_t length, std::span<const uint8_t> head) {
  if (length > 0 && length % kSectorBytes == 0) {
    DiskRecognition whole = SectorDump(length, false, head);
    if (whole.m_evidence != DiskEvidence::None) return whole;
    // A bad-sector map makes the sector count end in 3.
    if (length / kSectorBytes % 10 == 3) {
      DiskRecognition mapped = SectorDump(length - kBadSectorMapBytes, true, head);
      if (mapped.m_evidence != DiskEvidence::None) return mapped;
    }
  }
  DiskRecognition recognition;
  if (const TrackLayout* layout = TrackLayoutOfSize(length)) {
    recognition.m_kind = DiskImageKind::TrackDump;
    const std::string shape = std::string(layout == &kFmTrack ? "FM" : "MFM") + ", " +
                              std::to_string(length / layout->m_trackBytes) + " tracks";
    if (HasAddressMarks(*layout, head)) {
      recognition.m_evidence = DiskEvidence::Structure;
      recognition.m_reason = "the address marks of a PC99 track dump (" + shape + ")";
    } else {
      recognition.m_evidence = DiskEvidence::Size;
      recognition.m_reason = "the size of a PC99 track dump (" + shape +
                             "), but no address marks where its first track has them";
    }
    return recognition;
  }
  recognition.m_reason = std::to_string(length) + " bytes fits no disk geometry";
  if (HasMarker(head)) recognition.m_reason += ", although bytes 13 to 15 read \"DSK\"";
  return recognition;
}

DiskRead ReadDiskImage(std::span<const uint8_t> bytes) {
  DiskRead read;
  const auto length = static_cast<int64_t>(bytes.size());
  const DiskRecognition recognition = RecogniseDiskImage(length, bytes);
  if (recognition.m_evidence == DiskEvidence::None) {
    read.m_reason = recognition.m_reason;
    return read;
  }
  DiskImage image;
  image.m_kind = recognition.m_kind;
  if (recognition.m_kind == DiskImageKind::TrackDump) {
    TrackDumpSectors sectors = TrackDumpToSectors(*TrackLayoutOfSize(length), bytes);
    image.m_sectors = std::move(sectors.m_sectors);
    image.m_missing = std::move(sectors.m_missing);
    // A dump holds both sides' tracks; a disk formatted on fewer (one side)
    // ends where its volume block says.
    const std::span<const uint8_t> block = image.Sector(kVolumeSector);
    const int total = HasMarker(block) ? Word(block, VolumeBlock::kTotalSectors) : 0;
    if (total > 0 && total < image.SectorCount()) {
      image.m_sectors.resize(static_cast<size_t>(total) * kSectorBytes);
      std::erase_if(image.m_missing, [total](int sector) { return sector >= total; });
    }
  } else {
    // A bad-sector map after the sectors is the trailer.
    const auto body = static_cast<size_t>(recognition.m_sectorBytes);
    image.m_sectors.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(body));
    image.m_trailer.assign(bytes.begin() + static_cast<std::ptrdiff_t>(body), bytes.end());
  }
  read.m_image = std::move(image);
  return read;
}

std::vector<uint8_t> SectorDumpBytes(const DiskImage& image) {
  std::vector<uint8_t> bytes = image.m_sectors;
  bytes.insert(bytes.end(), image.m_trailer.begin(), image.m_trailer.end());
  return bytes;
}

DiskRead ReadDiskImageFile(const std::string& path) {
  DiskRead read;
  std::error_code error;
  const auto status = std::filesystem::status(path, error);
  if (error || !std::filesystem::exists(status)) {
    read.m_reason = "cannot read '" + path +
                    "': " + (error ? error.message() : std::string("No such file or directory"));
    return read;
  }
  if (!std::filesystem::is_regular_file(status)) {
    read.m_reason = "'" + path + "' is not a file";
    return read;
  }
  const auto length = static_cast<int64_t>(std::filesystem::file_size(path, error));
  if (error) {
    read.m_reason = "cannot read '" + path + "': " + error.message();
    return read;
  }
  if (length > kLongestImage) {
    read.m_reason = "'" + path + "' is no disk image: " + std::to_string(length) +
                    " bytes fits no disk geometry";
    return read;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length))) {
    read.m_reason =
        "cannot read '" + path + "'" + (errno != 0 ? ": " + std::string(std::strerror(errno)) : "");
    return read;
  }
  read = ReadDiskImage(bytes);
  if (!read.m_image) read.m_reason = "'" + path + "' is no disk image: " + read.m_reason;
  return read;
}

Outcome WriteDiskImageFile(const DiskImage& image, const std::string& path, bool mayReplace) {
  if (image.m_kind == DiskImageKind::TrackDump) {
    return Outcome::Fail("'" + path + "' is a track dump, which Tavlin reads but does not write");
  }
  return WriteFileAtomically(
      path, SectorDumpBytes(image),
      mayReplace ? AtomicFile::Existing::Replace : AtomicFile::Existing::Keep);
}

}  // namespace tavlin
