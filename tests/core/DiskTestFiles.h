#pragma once
// Helpers of the disk tests: FIAD values of any type, the FIADs of the corpus,
// and PC99 track dumps laid out from a disk's sectors (as a track-dump tool
// writes them), so the reader can be tested against tracks it did not make.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/FiadTestFiles.h"
#include "disk/DiskImage.h"
#include "disk/TrackDump.h"
#include "fiad/Fiad.h"
#include "fiad/FiadFile.h"

namespace tavlin::test {

// A FIAD of any type whose data byte i is (i * 7 + seed) & 0xFF.
inline Fiad MakeDiskFiad(const std::string& name, uint8_t flags, int recordsPerSector,
                         int recordLength, int sectors, int eofOffset, int level3, int seed = 0) {
  Fiad fiad;
  fiad.m_name = name;
  fiad.m_kind = FiadHeaderKind::Tifiles;
  fiad.m_flags = FileFlags(flags);
  fiad.m_recordsPerSector = recordsPerSector;
  fiad.m_recordLength = recordLength;
  fiad.m_sectors = sectors;
  fiad.m_eofOffset = eofOffset;
  fiad.m_level3Records = level3;
  fiad.m_data.resize(static_cast<size_t>(sectors) * kSectorBytes);
  for (size_t i = 0; i < fiad.m_data.size(); ++i) {
    fiad.m_data[i] = static_cast<uint8_t>((i * 7 + static_cast<size_t>(seed)) & 0xFF);
  }
  return fiad;
}

// Every FIAD file of the corpus, read as a FIAD of any length.
struct CorpusFiad {
  std::string m_path;
  Fiad m_fiad;
};
inline std::vector<CorpusFiad> CorpusFiads() {
  std::vector<CorpusFiad> found;
  const std::filesystem::path corpus = std::filesystem::path(TAVLIN_CORPUS_DIR) / "fiad";
  if (!std::filesystem::is_directory(corpus)) return found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || ext == ".txt" || ext == ".bas") continue;
    FiadRead read = ReadFiad(ReadAll(entry.path().string()), entry.path().filename().string(),
                             kFiadLongestLength);
    if (read.m_fiad) found.push_back({entry.path().string(), std::move(*read.m_fiad)});
  }
  std::sort(found.begin(), found.end(),
            [](const CorpusFiad& a, const CorpusFiad& b) { return a.m_path < b.m_path; });
  return found;
}

// The disk's sectors as a PC99 track dump: both sides' tracks from the rim
// in, side 1 holding the logical tracks from the last back; sectors placed in
// the track with an interleave, each behind its ID field, CRCs as F7 F7.
inline Bytes MakeTrackDump(const DiskImage& image, const TrackLayout& layout, int sides,
                           int tracksPerSide) {
  const int spt = layout.m_sectorsPerTrack;
  const bool fm = layout.m_trackBytes == kFmTrack.m_trackBytes;
  const uint8_t gap = fm ? 0xFF : 0x4E;
  Bytes dump(static_cast<size_t>(2 * tracksPerSide) * layout.m_trackBytes, gap);
  for (int side = 0; side < sides; ++side) {
    for (int track = 0; track < tracksPerSide; ++track) {
      const int logical = side == 0 ? track : 2 * tracksPerSide - 1 - track;
      const size_t base = static_cast<size_t>(side * tracksPerSide + track) * layout.m_trackBytes;
      for (int slot = 0; slot < spt; ++slot) {
        const int sector = slot * (fm ? 4 : 5) % spt;  // interleaved, as drives are formatted
        const size_t at =
            base + static_cast<size_t>(layout.m_firstSector + slot * layout.m_sectorBytes);
        std::fill_n(dump.begin() + static_cast<std::ptrdiff_t>(at), layout.m_sectorBytes, gap);
        size_t id = at + static_cast<size_t>(layout.m_idMark);
        if (!fm) std::fill_n(dump.begin() + static_cast<std::ptrdiff_t>(id - 3), 3, uint8_t{0xA1});
        dump[id] = kSectorIdMark;
        dump[id + 1] = static_cast<uint8_t>(track);
        dump[id + 2] = static_cast<uint8_t>(side);
        dump[id + 3] = static_cast<uint8_t>(sector);
        dump[id + 4] = 1;
        dump[id + 5] = dump[id + 6] = 0xF7;
        const size_t data = at + static_cast<size_t>(layout.m_dataMark);
        if (!fm)
          std::fill_n(dump.begin() + static_cast<std::ptrdiff_t>(data - 3), 3, uint8_t{0xA1});
        dump[data] = kSectorDataMark;
        const std::span<const uint8_t> bytes = image.Sector(logical * spt + sector);
        std::copy(bytes.begin(), bytes.end(), dump.begin() + static_cast<std::ptrdiff_t>(data + 1));
        dump[data + 1 + kSectorBytes] = dump[data + 2 + kSectorBytes] = 0xF7;
      }
    }
  }
  return dump;
}

}  // namespace tavlin::test
