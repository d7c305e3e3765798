// Disk images: the files of the corpus through every geometry and back, the
// geometry told by the volume block, changes that keep a disk sound, PC99
// track dumps, and hostile disks that must give their faults in words.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "core/DiskTestFiles.h"
#include "disk/DiskCatalogue.h"
#include "disk/DiskCheck.h"
#include "disk/DiskEdit.h"
#include "disk/DiskGeometry.h"
#include "disk/DiskLayout.h"
#include "fiad/FiadFile.h"

namespace tavlin {
namespace {

using test::Bytes;
using test::MakeDiskFiad;

// What must survive a disk: the type, the flags, the counts and the data of
// every sector the header counts.
void ExpectSameFile(const Fiad& taken, const Fiad& given, const std::string& what) {
  EXPECT_EQ(taken.m_name, given.m_name) << what;
  EXPECT_EQ(taken.m_flags, given.m_flags) << what;
  EXPECT_EQ(taken.m_recordsPerSector, given.m_recordsPerSector) << what;
  EXPECT_EQ(taken.m_sectors, given.m_sectors) << what;
  EXPECT_EQ(taken.m_eofOffset, given.m_eofOffset) << what;
  EXPECT_EQ(taken.m_recordLength, given.m_recordLength) << what;
  EXPECT_EQ(taken.m_level3Records, given.m_level3Records) << what;
  ASSERT_EQ(taken.m_data.size(), static_cast<size_t>(given.m_sectors) * kSectorBytes) << what;
  for (size_t i = 0; i < taken.m_data.size(); ++i) {
    if (taken.m_data[i] != DataByte(given, i)) {
      ADD_FAILURE() << what << ": data byte " << i;
      return;
    }
  }
}

Fiad TakeOnly(const DiskImage& disk, const std::string& name, FiadHeaderKind kind) {
  const DiskCatalogue catalogue = ReadCatalogue(disk);
  const DiskEntry* entry = FindDiskFile(catalogue, name);
  EXPECT_NE(entry, nullptr) << name;
  if (entry == nullptr) return {};
  FiadRead read = TakeDiskFile(disk, *entry, kind);
  EXPECT_TRUE(read.m_fiad) << read.m_reason;
  return read.m_fiad ? *read.m_fiad : Fiad{};
}

// Every FIAD of the corpus, on a blank disk of every geometry and off it
// again, is the file it was; and as a FIAD file of its own header kind it
// comes off a second disk byte for byte as off the first.
TEST(DiskImage, EveryCorpusFiadComesBackFromEveryGeometry) {
  const std::vector<test::CorpusFiad> corpus = test::CorpusFiads();
  if (corpus.empty()) GTEST_SKIP() << "no corpus";
  EXPECT_GE(corpus.size(), 77u);  // ATLANTIS_ATLANTIS (INT/VAR 254, 85 sectors) among them
  bool variable = false;
  for (const DiskGeometry& geometry : DiskGeometries()) {
    for (const test::CorpusFiad& file : corpus) {
      const std::string what = std::string(geometry.m_name) + " " + file.m_path;
      const Fiad& given = file.m_fiad;
      variable = variable || given.m_flags.Variable();
      DiskImage disk = BlankDisk(geometry, "CORPUS");
      const DiskChangeResult added = AddDiskFile(disk, given, false);
      ASSERT_TRUE(added) << what << ": " << added.m_message;
      EXPECT_TRUE(CheckDisk(disk).empty()) << what;
      const Fiad taken = TakeOnly(disk, given.m_name, given.m_kind);
      ExpectSameFile(taken, given, what);
      // A plain FIAD comes off byte for byte as the file it came from; a
      // TIFILES one whose header names the file keeps its fields, name and
      // dates (bytes 0 to 25 and 30 to 37; other tools' marks past them go).
      const std::vector<uint8_t> takenBytes = FiadFileBytes(taken);
      const std::vector<uint8_t> givenBytes = FiadFileBytes(given);
      if (given.m_kind == FiadHeaderKind::Plain) {
        EXPECT_EQ(takenBytes, givenBytes) << what;
      } else if (givenBytes[TifilesHeader::kName] != 0) {
        for (int i = 0; i < TifilesHeader::kModified + kDateBytes; ++i) {
          if (i < TifilesHeader::kName + kFiadNameLength || i >= TifilesHeader::kCreated) {
            EXPECT_EQ(takenBytes[i], givenBytes[i]) << what << " byte " << i;
          }
        }
      }
      DiskImage again = BlankDisk(geometry, "AGAIN");
      ASSERT_TRUE(AddDiskFile(again, taken, false)) << what;
      EXPECT_EQ(FiadFileBytes(TakeOnly(again, given.m_name, given.m_kind)), FiadFileBytes(taken))
          << what;
    }
  }
  EXPECT_TRUE(variable);
}

// The files the corpus took off xdt99's test disks, all on one disk again:
// listed in name order, the disk sound, each file as it went on.
TEST(DiskImage, TheXdt99DiskFilesShareOneDisk) {
  std::vector<test::CorpusFiad> files;
  for (test::CorpusFiad& file : test::CorpusFiads()) {
    if (file.m_path.find("xdt99_disks") != std::string::npos) files.push_back(std::move(file));
  }
  if (files.empty()) GTEST_SKIP() << "no corpus";
  ASSERT_EQ(files.size(), 15u);
  DiskImage disk = BlankDisk(*FindGeometry("DSSD"), "BASIC");
  for (const test::CorpusFiad& file : files) {
    ASSERT_TRUE(AddDiskFile(disk, file.m_fiad, false)) << file.m_path;
  }
  EXPECT_TRUE(CheckDisk(disk).empty());
  std::vector<std::string> names;
  for (const DiskEntry& entry : ReadCatalogue(disk).m_files) names.push_back(entry.m_name);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  ASSERT_EQ(names.size(), files.size());
  for (const test::CorpusFiad& file : files) {
    ExpectSameFile(TakeOnly(disk, file.m_fiad.m_name, FiadHeaderKind::Tifiles), file.m_fiad,
                   file.m_path);
  }
}

// A FIAD's dates and a plain header's extended record length go onto the
// disk and come off it in both header kinds.
TEST(DiskImage, DatesTravelBetweenHeaderKinds) {
  Fiad fiad = MakeDiskFiad("DATED", FileFlags::kVariable | FileFlags::kInternal, 1, 254, 2, 7, 2);
  KeptHeader plain;
  plain.m_kind = FiadHeaderKind::Plain;
  const uint8_t dates[8] = {0x5A, 0x21, 0x1A, 0x2F, 0x6B, 0x42, 0x1B, 0x30};
  std::copy(std::begin(dates), std::end(dates), plain.m_bytes.begin() + PlainHeader::kCreated);
  plain.m_bytes[PlainHeader::kExtendedRecordLength + 1] = 0x40;
  fiad.m_keptHeader = plain;
  fiad.m_kind = FiadHeaderKind::Plain;
  DiskImage disk = BlankDisk(*FindGeometry("DSDD"), "DATES");
  ASSERT_TRUE(AddDiskFile(disk, fiad, false));

  const Fiad asTifiles = TakeOnly(disk, "DATED", FiadHeaderKind::Tifiles);
  const auto tifiles = FiadHeaderBytes(asTifiles);
  EXPECT_TRUE(
      std::equal(std::begin(dates), std::end(dates), tifiles.begin() + TifilesHeader::kCreated));
  EXPECT_EQ(std::string(tifiles.begin() + TifilesHeader::kName,
                        tifiles.begin() + TifilesHeader::kName + 10),
            "DATED     ");
  const Fiad asPlain = TakeOnly(disk, "DATED", FiadHeaderKind::Plain);
  const auto header = FiadHeaderBytes(asPlain);
  EXPECT_TRUE(
      std::equal(std::begin(dates), std::end(dates), header.begin() + PlainHeader::kCreated));
  EXPECT_EQ(header[PlainHeader::kExtendedRecordLength + 1], 0x40);

  // Through a TIFILES FIAD onto another disk, the dates stay.
  DiskImage second = BlankDisk(*FindGeometry("SSSD"), "SECOND");
  ASSERT_TRUE(AddDiskFile(second, asTifiles, false));
  const auto again = FiadHeaderBytes(TakeOnly(second, "DATED", FiadHeaderKind::Plain));
  EXPECT_TRUE(
      std::equal(std::begin(dates), std::end(dates), again.begin() + PlainHeader::kCreated));
}

// SSDD and DSSD images have one size: the volume block tells them apart, and
// an image without one is taken as DSSD.
TEST(DiskImage, TheVolumeBlockTellsSsddFromDssd) {
  const DiskImage ssdd = BlankDisk(*FindGeometry("SSDD"), "SINGLE");
  const DiskImage dssd = BlankDisk(*FindGeometry("DSSD"), "DOUBLE");
  ASSERT_EQ(ssdd.m_sectors.size(), dssd.m_sectors.size());
  struct Case {
    const DiskImage* m_image;
    std::string m_reason;
    int m_sides;
    int m_sectorsPerTrack;
  };
  const Case cases[] = {
      {&ssdd,
       "a volume block (\"DSK\") for SSDD (1 side, 40 tracks, 18 sectors a track), in a sector "
       "dump of 720 sectors",
       1, 18},
      {&dssd,
       "a volume block (\"DSK\") for DSSD (2 sides, 40 tracks, 9 sectors a track), in a sector "
       "dump of 720 sectors",
       2, 9},
  };
  for (const Case& c : cases) {
    const Bytes bytes = SectorDumpBytes(*c.m_image);
    const DiskRecognition recognition =
        RecogniseDiskImage(static_cast<int64_t>(bytes.size()), bytes);
    EXPECT_EQ(recognition.m_evidence, DiskEvidence::Structure);
    EXPECT_EQ(recognition.m_reason, c.m_reason);
    const DiskRead read = ReadDiskImage(bytes);
    ASSERT_TRUE(read.m_image);
    const DiskVolume volume = ReadCatalogue(*read.m_image).m_volume;
    EXPECT_EQ(volume.m_sides, c.m_sides);
    EXPECT_EQ(volume.m_sectorsPerTrack, c.m_sectorsPerTrack);
  }
  EXPECT_EQ(GeometryOfSize(184320)->m_name, "DSSD");
}

// Deleting, renaming and replacing keep a disk sound; a file put into the
// gaps deleted files left is chained over them and read back whole.
TEST(DiskImage, ChangesKeepTheDiskSound) {
  DiskImage disk = BlankDisk(*FindGeometry("SSSD"), "CHANGES");
  for (int i = 0; i < 6; ++i) {
    ASSERT_TRUE(AddDiskFile(
        disk, MakeDiskFiad("F" + std::to_string(i), FileFlags::kProgram, 0, 0, 40, 0, 0, i),
        false));
  }
  ASSERT_TRUE(AddDiskFile(disk, MakeDiskFiad("TAIL", FileFlags::kProgram, 0, 0, 86, 0, 0), false));
  EXPECT_EQ(FreeSectors(disk, ReadCatalogue(disk).m_volume), 360 - 34 - 6 * 40 - 86 + 25);
  // F1, F3 and F5 leave gaps of 40 sectors between F0, F2, F4 and TAIL.
  for (const char* name : {"F1", "F3", "F5"}) ASSERT_TRUE(DeleteDiskFile(disk, name));
  EXPECT_TRUE(CheckDisk(disk).empty());
  const Fiad big = MakeDiskFiad("BIG", FileFlags::kInternal, 2, 128, 110, 0, 220, 9);
  ASSERT_TRUE(AddDiskFile(disk, big, false));
  EXPECT_TRUE(CheckDisk(disk).empty());
  const DiskCatalogue catalogue = ReadCatalogue(disk);
  const DiskEntry* entry = FindDiskFile(catalogue, "BIG");
  ASSERT_NE(entry, nullptr);
  const std::span<const uint8_t> descriptor = disk.Sector(entry->m_descriptor);
  int pointers = 0;
  while (descriptor[DescriptorRecord::kChain + 3 * pointers] != 0) ++pointers;
  EXPECT_EQ(pointers, 3);  // three gaps
  ExpectSameFile(TakeOnly(disk, "BIG", FiadHeaderKind::Tifiles), big, "BIG");

  struct Case {
    const char* m_what;
    std::function<DiskChangeResult(DiskImage&)> m_change;
    DiskChange m_result;
    std::string m_message;
  };
  const Fiad f0 = MakeDiskFiad("F0", FileFlags::kProgram, 0, 0, 3, 5, 0, 77);
  const Case cases[] = {
      {"a name taken", [&](DiskImage& d) { return AddDiskFile(d, f0, false); },
       DiskChange::NameTaken, "the disk holds a file named F0 already"},
      {"replaced", [&](DiskImage& d) { return AddDiskFile(d, f0, true); }, DiskChange::Done, ""},
      {"renamed", [](DiskImage& d) { return RenameDiskFile(d, "F2", "A2"); }, DiskChange::Done, ""},
      {"renamed onto another", [](DiskImage& d) { return RenameDiskFile(d, "F4", "BIG"); },
       DiskChange::NameTaken, "the disk holds a file named BIG already"},
      {"no such file", [](DiskImage& d) { return DeleteDiskFile(d, "F9"); }, DiskChange::NoSuchFile,
       "the disk holds no file named F9"},
      {"a dot", [](DiskImage& d) { return RenameDiskFile(d, "F4", "F.4"); }, DiskChange::Refused,
       "'F.4' is no TI name: it may not hold a blank, a dot or a control character"},
      {"too long", [](DiskImage& d) { return RenameDiskFile(d, "F4", "ELEVENCHARS"); },
       DiskChange::Refused, "'ELEVENCHARS' is longer than a TI name's ten characters"},
  };
  for (const Case& c : cases) {
    const DiskImage before = disk;
    const DiskChangeResult result = c.m_change(disk);
    EXPECT_EQ(result.m_change, c.m_result) << c.m_what;
    EXPECT_EQ(result.m_message, c.m_message) << c.m_what;
    if (!result) {
      EXPECT_EQ(disk.m_sectors, before.m_sectors) << c.m_what;
    }
    EXPECT_TRUE(CheckDisk(disk).empty()) << c.m_what;
  }
  ExpectSameFile(TakeOnly(disk, "F0", FiadHeaderKind::Plain), f0, "F0 replaced");
  std::vector<std::string> names;
  for (const DiskEntry& file : ReadCatalogue(disk).m_files) names.push_back(file.m_name);
  EXPECT_EQ(names, (std::vector<std::string>{"A2", "BIG", "F0", "F4", "TAIL"}));
}

// A disk of allocation units of 2 and 4 sectors (720 KiB and 1.44 MiB)
// holds files of odd sector counts, and frees whole units again.
TEST(DiskImage, AllocationUnitsOfLargeDisks) {
  for (const char* name : {"DSDD80", "DSHD80"}) {
    DiskImage disk = BlankDisk(*FindGeometry(name), "LARGE");
    const int before = FreeSectors(disk, ReadCatalogue(disk).m_volume);
    std::vector<Fiad> files;
    for (int i = 0; i < 20; ++i) {
      files.push_back(
          MakeDiskFiad("N" + std::to_string(i), FileFlags::kProgram, 0, 0, 2 * i + 1, i, 0, i));
      ASSERT_TRUE(AddDiskFile(disk, files.back(), false)) << name << " " << i;
    }
    EXPECT_TRUE(CheckDisk(disk).empty()) << name;
    for (const Fiad& file : files) {
      ExpectSameFile(TakeOnly(disk, file.m_name, FiadHeaderKind::Tifiles), file, name);
    }
    for (const Fiad& file : files) ASSERT_TRUE(DeleteDiskFile(disk, file.m_name));
    EXPECT_EQ(FreeSectors(disk, ReadCatalogue(disk).m_volume), before) << name;
    EXPECT_TRUE(CheckDisk(disk).empty()) << name;
  }
}

// A disk whose sectors end inside an allocation unit (2879 sectors, units of
// 2): filled to the last sector it can give, nothing is written past its end.
TEST(DiskImage, AUnitTheDiskDoesNotFillIsNeverGivenOut) {
  DiskImage disk = BlankDisk(*FindGeometry("DSDD80"), "ODD");
  disk.m_sectors.resize(2879 * kSectorBytes);
  disk.Sector(0)[VolumeBlock::kTotalSectors] = 2879 >> 8;
  disk.Sector(0)[VolumeBlock::kTotalSectors + 1] = 2879 & 0xFF;
  const Bytes image = SectorDumpBytes(disk);
  const DiskRead read = ReadDiskImage(image);
  ASSERT_TRUE(read.m_image) << read.m_reason;
  disk = *read.m_image;
  // 1438 units to give: a file of 1300 units and its descriptor, then files
  // of 2 sectors (one unit) and a descriptor each, until the last unit.
  ASSERT_TRUE(AddDiskFile(disk, MakeDiskFiad("BIG", FileFlags::kProgram, 0, 0, 2600, 0, 0), false));
  int small = 0;
  for (;; ++small) {
    const DiskChangeResult result = AddDiskFile(
        disk, MakeDiskFiad("S" + std::to_string(small), FileFlags::kProgram, 0, 0, 2, 0, 0, small),
        false);
    if (!result) {
      EXPECT_EQ(result.m_change, DiskChange::NoRoom) << result.m_message;
      break;
    }
  }
  EXPECT_EQ(small, 68);
  EXPECT_FALSE(UnitMarked(disk, 1439));  // sectors 2878 and 2879, of which the disk has one
  EXPECT_EQ(disk.SectorCount(), 2879);
  for (const DiskFinding& finding : CheckDisk(disk)) {
    EXPECT_EQ(finding.m_level, FindingLevel::Note) << finding.m_text;
  }
}

// A PC99 track dump, FM and MFM, one side or two: its sectors come off the
// tracks in the TI's order (side 1 from the hub out), its files read as from
// the sector dump; a sector whose marks are gone is named, never invented.
TEST(DiskImage, TrackDumpsGiveTheirSectors) {
  struct Case {
    const char* m_geometry;
    const TrackLayout* m_layout;
    int64_t m_length;
  };
  const Case cases[] = {
      {"DSSD", &kFmTrack, 260240},
      {"SSSD", &kFmTrack, 260240},  // one side: the other half of the dump is empty
      {"DSDD", &kMfmTrack, 549760},
  };
  for (const Case& c : cases) {
    const DiskGeometry& geometry = *FindGeometry(c.m_geometry);
    DiskImage disk = BlankDisk(geometry, "TRACKS");
    const Fiad file = MakeDiskFiad("WIDE", FileFlags::kVariable, 3, 80, geometry.Sectors() - 40, 9,
                                   geometry.Sectors() - 40, 3);
    ASSERT_TRUE(AddDiskFile(disk, file, false)) << c.m_geometry;
    const Bytes dump = test::MakeTrackDump(disk, *c.m_layout, geometry.m_sides, 40);
    ASSERT_EQ(static_cast<int64_t>(dump.size()), c.m_length);
    const DiskRecognition recognition = RecogniseDiskImage(c.m_length, dump);
    EXPECT_EQ(recognition.m_evidence, DiskEvidence::Structure) << c.m_geometry;
    EXPECT_EQ(recognition.m_kind, DiskImageKind::TrackDump);
    const DiskRead read = ReadDiskImage(dump);
    ASSERT_TRUE(read.m_image) << read.m_reason;
    EXPECT_EQ(read.m_image->m_sectors, disk.m_sectors) << c.m_geometry;
    EXPECT_TRUE(read.m_image->m_missing.empty()) << c.m_geometry;
    EXPECT_TRUE(CheckDisk(*read.m_image).empty()) << c.m_geometry;
    ExpectSameFile(TakeOnly(*read.m_image, "WIDE", FiadHeaderKind::Tifiles), file, c.m_geometry);
    EXPECT_EQ(MayChangeDisk(*read.m_image).Message(),
              "it is a track dump, which Tavlin reads but does not write; put the files on a "
              "sector dump instead");
  }

  // Sector 9 of a DSSD disk is logical track 1; logical track 79's sectors
  // are on side 1's track 0, right after side 0's 40 tracks.
  DiskImage disk = BlankDisk(*FindGeometry("DSSD"), "MARKS");
  ASSERT_TRUE(AddDiskFile(disk, MakeDiskFiad("ALL", FileFlags::kProgram, 0, 0, 600, 0, 0), false));
  Bytes dump = test::MakeTrackDump(disk, kFmTrack, 2, 40);
  const size_t side1Track0 = 40 * static_cast<size_t>(kFmTrack.m_trackBytes);
  const size_t slot0 = side1Track0 + static_cast<size_t>(kFmTrack.m_firstSector);
  ASSERT_EQ(dump[slot0 + kFmTrack.m_idMark + 3], 0);  // the first slot holds sector 0 of the track
  EXPECT_TRUE(
      std::equal(dump.begin() + static_cast<std::ptrdiff_t>(slot0 + kFmTrack.m_dataMark + 1),
                 dump.begin() + static_cast<std::ptrdiff_t>(slot0 + kFmTrack.m_dataMark + 257),
                 disk.Sector(79 * 9).begin()));
  // Side 1's last track holds logical track 40: its first sector's ID mark gone.
  const size_t lastSlot0 =
      79 * static_cast<size_t>(kFmTrack.m_trackBytes) + static_cast<size_t>(kFmTrack.m_firstSector);
  dump[lastSlot0 + kFmTrack.m_idMark] = 0;
  const DiskRead read = ReadDiskImage(dump);
  ASSERT_TRUE(read.m_image);
  EXPECT_EQ(read.m_image->m_missing, std::vector<int>{360});
  const std::vector<DiskFinding> findings = CheckDisk(*read.m_image);
  ASSERT_FALSE(findings.empty());
  EXPECT_EQ(findings[0],
            (DiskFinding{FindingLevel::Fault, "the track dump does not hold sector 360"}));
  const DiskCatalogue catalogue = ReadCatalogue(*read.m_image);
  const DiskEntry& all = catalogue.m_files.at(0);
  EXPECT_EQ(all.m_fault, "its data chain points at sector 360, which the track dump does not hold");
  EXPECT_FALSE(TakeDiskFile(*read.m_image, all, FiadHeaderKind::Tifiles).m_fiad);
}

}  // namespace
}  // namespace tavlin
