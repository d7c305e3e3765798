// The check of a disk's blocks against each other.
#include "disk/DiskCheck.h"

#include <algorithm>
#include <map>
#include <set>

#include "disk/DiskCatalogue.h"
#include "disk/DiskLayout.h"

namespace tavlin {

namespace {

constexpr int kRangesShown = 8;  // a finding names at most this many runs of sectors
constexpr int kSystem = -2;      // sectors 0 and 1
constexpr int kFree = -1;

struct Findings {
  std::vector<DiskFinding> m_list;
  void Fault(std::string text) { m_list.push_back({FindingLevel::Fault, std::move(text)}); }
  void Note(std::string text) { m_list.push_back({FindingLevel::Note, std::move(text)}); }
};

// "sector 40", "sectors 40 to 45, 50 and 3 more runs": the runs of ascending sectors.
std::string RangesText(const std::vector<int>& sectors) {
  std::vector<std::pair<int, int>> runs;
  for (int sector : sectors) {
    if (!runs.empty() && runs.back().second + 1 == sector) {
      runs.back().second = sector;
    } else {
      runs.push_back({sector, sector});
    }
  }
  std::string text = sectors.size() == 1 ? "sector " : "sectors ";
  for (size_t i = 0; i < runs.size() && i < kRangesShown; ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(runs[i].first);
    if (runs[i].second != runs[i].first) text += " to " + std::to_string(runs[i].second);
  }
  if (runs.size() > kRangesShown) {
    text += " and " + std::to_string(runs.size() - kRangesShown) + " more runs";
  }
  return text;
}

std::string Label(const DiskEntry& entry, size_t slot) {
  if (!entry.m_name.empty()) return entry.m_name;
  return "index entry " + std::to_string(slot + 1) + " (sector " +
         std::to_string(entry.m_descriptor) + ")";
}

void CheckVolume(const DiskImage& image, const DiskVolume& volume, Findings& findings) {
  const int imageSectors = image.SectorCount();
  if (volume.m_totalSectors == 0) {
    findings.Note("the volume block counts 0 sectors; the image's " + std::to_string(imageSectors) +
                  " are taken as the disk");
  } else if (volume.m_totalSectors > imageSectors) {
    findings.Fault("the volume block counts " + std::to_string(volume.m_totalSectors) +
                   " sectors, but the image holds only " + std::to_string(imageSectors));
  } else if (volume.m_totalSectors < imageSectors) {
    findings.Note("the image holds " + std::to_string(imageSectors) +
                  " sectors, the volume block counts " + std::to_string(volume.m_totalSectors) +
                  ": the rest is not part of the disk");
  }
  const int shaped = volume.m_sides * volume.m_tracksPerSide * volume.m_sectorsPerTrack;
  if (volume.m_totalSectors > 0 && shaped != volume.m_totalSectors) {
    findings.Note("the volume block's geometry (" + std::to_string(volume.m_sides) + " sides, " +
                  std::to_string(volume.m_tracksPerSide) + " tracks, " +
                  std::to_string(volume.m_sectorsPerTrack) + " sectors a track) gives " +
                  std::to_string(shaped) + " sectors, it counts " +
                  std::to_string(volume.m_totalSectors));
  }
  if (!IsTiName(volume.m_name)) {
    findings.Note("the volume name '" + volume.m_name + "' is not one the TI accepts");
  }
  if (!image.m_missing.empty()) {
    findings.Fault("the track dump does not hold " + RangesText(image.m_missing));
  }
}

void CheckIndex(const DiskCatalogue& catalogue, Findings& findings) {
  if (!catalogue.m_strayPointers.empty()) {
    const size_t stray = catalogue.m_strayPointers.size();
    findings.Fault("sector 1 has " +
                   (stray == 1 ? std::string("an entry") : std::to_string(stray) + " entries") +
                   " after its end mark, which the TI does not see (a copy-protected disk?)");
  }
  if (catalogue.m_files.size() > static_cast<size_t>(kMostFiles)) {
    findings.Note("the index fills all its 128 entries and has no end mark");
  }
  std::map<int, size_t> descriptors;
  std::map<std::string, int> names;
  const std::string* previous = nullptr;
  bool sorted = true;
  for (size_t slot = 0; slot < catalogue.m_files.size(); ++slot) {
    const DiskEntry& entry = catalogue.m_files[slot];
    const auto [at, fresh] = descriptors.emplace(entry.m_descriptor, slot);
    if (!fresh) {
      findings.Fault("index entries " + std::to_string(at->second + 1) + " and " +
                     std::to_string(slot + 1) + " both point at sector " +
                     std::to_string(entry.m_descriptor));
      continue;
    }
    if (entry.m_name.empty()) continue;
    if (++names[entry.m_name] == 2) findings.Fault("two files are named " + entry.m_name);
    if (previous != nullptr && IndexSortKey(*previous) > IndexSortKey(entry.m_name) && sorted) {
      findings.Note("the index is not sorted by name (" + *previous + " comes before " +
                    entry.m_name + "): the TI may not find some files");
      sorted = false;
    }
    previous = &entry.m_name;
  }
}

void CheckDescriptor(const DiskEntry& entry, const std::string& label, Findings& findings) {
  if (!IsTiName(entry.m_name)) {
    findings.Note(label +
                  ": its name is not one the TI accepts (one to ten characters, no blank "
                  "or dot)");
  }
  if (entry.m_flags.Program()) return;
  if (entry.m_flags.Variable()) {
    if (entry.m_level3Records != entry.m_sectors) {
      findings.Note(label + ": a VARIABLE file's level-3 field counts its sectors, " +
                    std::to_string(entry.m_sectors) + ", but holds " +
                    std::to_string(entry.m_level3Records));
    }
    return;
  }
  const int perSector = entry.m_recordsPerSector;
  if (perSector * entry.m_recordLength > kSectorBytes) {
    findings.Fault(label + ": " + std::to_string(perSector) + " records of " +
                   std::to_string(entry.m_recordLength) + " bytes do not fit a sector");
  } else if (entry.m_level3Records > perSector * entry.m_sectors) {
    findings.Fault(label + ": its descriptor counts " + std::to_string(entry.m_level3Records) +
                   " records, but its " + std::to_string(entry.m_sectors) +
                   " sectors hold at most " + std::to_string(perSector * entry.m_sectors));
  }
}

// Who uses each sector, and the bitmap against it.
void CheckSectors(const DiskImage& image, const DiskCatalogue& catalogue, Findings& findings) {
  const DiskVolume& volume = catalogue.m_volume;
  std::vector<int> owner(static_cast<size_t>(volume.m_sectors), kFree);
  for (int sector = 0; sector <= kIndexSector && sector < volume.m_sectors; ++sector) {
    owner[static_cast<size_t>(sector)] = kSystem;
  }
  std::set<std::pair<size_t, int>> shared;  // (file, other owner) said once
  const auto take = [&](size_t file, int sector) {
    if (sector < 0 || sector >= volume.m_sectors) return;
    int& current = owner[static_cast<size_t>(sector)];
    if (current == static_cast<int>(file)) return;
    if (current != kFree) {
      if (current >= 0 && shared.insert({file, current}).second) {
        findings.Fault(catalogue.m_files[static_cast<size_t>(current)].m_name + " and " +
                       catalogue.m_files[file].m_name + " share sector " + std::to_string(sector));
      }
      return;
    }
    current = static_cast<int>(file);
  };
  for (size_t file = 0; file < catalogue.m_files.size(); ++file) {
    const DiskEntry& entry = catalogue.m_files[file];
    if (entry.m_descriptor <= kIndexSector || entry.m_descriptor >= volume.m_sectors) continue;
    take(file, entry.m_descriptor);
    for (int sector : entry.m_data) take(file, sector);
  }

  // A used sector in a unit the bitmap calls free could be given to a new file.
  std::map<int, std::vector<int>> unmarked;  // owner -> sectors
  std::vector<int> idle;                     // marked units no file uses, as sectors
  const int perUnit = volume.m_sectorsPerUnit;
  for (int unit = 0; unit < volume.Units(); ++unit) {
    const bool marked = UnitMarked(image, unit);
    bool used = false;
    for (int sector = unit * perUnit; sector < (unit + 1) * perUnit && sector < volume.m_sectors;
         ++sector) {
      const int who = owner[static_cast<size_t>(sector)];
      if (who == kFree) continue;
      used = true;
      if (!marked) unmarked[who].push_back(sector);
    }
    if (marked && !used) {
      for (int sector = unit * perUnit; sector < (unit + 1) * perUnit && sector < volume.m_sectors;
           ++sector) {
        idle.push_back(sector);
      }
    }
  }
  for (const auto& [who, sectors] : unmarked) {
    const std::string whose = who == kSystem
                                  ? "the disk's own "
                                  : catalogue.m_files[static_cast<size_t>(who)].m_name + "'s ";
    findings.Fault("the bitmap calls " + whose + RangesText(sectors) +
                   " free, so a new file could be written there");
  }
  if (!idle.empty()) {
    findings.Note("the bitmap marks " + RangesText(idle) + " used, but no file uses them");
  }
  for (int unit = volume.Units(); unit < VolumeBlock::kBitmapUnits; ++unit) {
    if (!UnitMarked(image, unit)) {
      findings.Note("the bitmap does not mark the units past the disk's end as used");
      break;
    }
  }
}

}  // namespace

std::vector<DiskFinding> CheckDisk(const DiskImage& image) {
  Findings findings;
  const DiskCatalogue catalogue = ReadCatalogue(image);
  if (!catalogue.m_fault.empty()) {
    findings.Fault(catalogue.m_fault);
    return findings.m_list;
  }
  CheckVolume(image, catalogue.m_volume, findings);
  CheckIndex(catalogue, findings);
  for (size_t slot = 0; slot < catalogue.m_files.size(); ++slot) {
    const DiskEntry& entry = catalogue.m_files[slot];
    const std::string label = Label(entry, slot);
    if (!entry.m_fault.empty()) findings.Fault(label + ": " + entry.m_fault);
    if (entry.m_descriptor > kIndexSector && entry.m_descriptor < catalogue.m_volume.m_sectors) {
      CheckDescriptor(entry, label, findings);
    }
  }
  CheckSectors(image, catalogue, findings);
  return findings.m_list;
}

Outcome MayChangeDisk(const DiskImage& image) {
  if (image.m_kind == DiskImageKind::TrackDump) {
    return Outcome::Fail(
        "it is a track dump, which Tavlin reads but does not write; put the files on a sector "
        "dump instead");
  }
  std::vector<std::string> faults;
  for (const DiskFinding& finding : CheckDisk(image)) {
    if (finding.m_level == FindingLevel::Fault) faults.push_back(finding.m_text);
  }
  if (faults.empty()) return Outcome::Ok();
  std::string text = "the disk has faults, and Tavlin changes only a sound disk: " + faults[0];
  if (faults.size() > 1) text += " (and " + std::to_string(faults.size() - 1) + " more)";
  return Outcome::Fail(text);
}

}  // namespace tavlin
