// Damaged and hostile disks: each fault a disk can carry, made in a sound
// disk by hand, is found and said in words; the files it spoils cannot be
// taken off, the disk is not changed, and nothing reads outside the image.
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

namespace tavlin {
namespace {

using test::MakeDiskFiad;

// SSSD: A, a program of 3 sectors (descriptor 2, data 34 to 36); B, DIS/FIX
// 80 of 4 sectors and 10 records (descriptor 3, data 37 to 40).
DiskImage SoundDisk() {
  DiskImage disk = BlankDisk(*FindGeometry("SSSD"), "SOUND");
  EXPECT_TRUE(AddDiskFile(disk, MakeDiskFiad("A", FileFlags::kProgram, 0, 0, 3, 20, 0), false));
  EXPECT_TRUE(AddDiskFile(disk, MakeDiskFiad("B", 0, 3, 80, 4, 0, 10), false));
  return disk;
}

void SetWord(DiskImage& disk, int sector, int at, int value) {
  disk.Sector(sector)[static_cast<size_t>(at)] = static_cast<uint8_t>(value >> 8);
  disk.Sector(sector)[static_cast<size_t>(at) + 1] = static_cast<uint8_t>(value);
}

void SetChain(DiskImage& disk, int descriptor, std::initializer_list<ChainPointer> pointers) {
  std::span<uint8_t> bytes = disk.Sector(descriptor);
  std::fill(bytes.begin() + DescriptorRecord::kChain, bytes.end(), uint8_t{0});
  int at = DescriptorRecord::kChain;
  for (const ChainPointer& pointer : pointers) {
    const auto encoded = EncodeChainPointer(pointer);
    std::copy(encoded.begin(), encoded.end(), bytes.begin() + at);
    at += DescriptorRecord::kPointerBytes;
  }
}

TEST(DiskHostile, EveryFaultIsSaidAndKeepsTheDiskAsItIs) {
  ASSERT_TRUE(CheckDisk(SoundDisk()).empty());
  struct Case {
    const char* m_what;
    std::function<void(DiskImage&)> m_damage;
    FindingLevel m_level;
    std::string m_finding;     // one of the findings
    std::string m_unreadable;  // a file that can no longer be taken off, or ""
  };
  const Case cases[] = {
      {"no volume block", [](DiskImage& d) { d.Sector(0)[13] = 'X'; }, FindingLevel::Fault,
       "sector 0 holds no volume block (bytes 13 to 15 are not \"DSK\"): the disk is not "
       "formatted, or not a TI disk",
       ""},
      {"more sectors counted than held", [](DiskImage& d) { SetWord(d, 0, 10, 720); },
       FindingLevel::Fault, "the volume block counts 720 sectors, but the image holds only 360",
       ""},
      {"an index entry at sector 1", [](DiskImage& d) { SetWord(d, 1, 0, 1); }, FindingLevel::Fault,
       "index entry 1 (sector 1): its index entry points at sector 1, which holds the disk's "
       "own blocks",
       ""},
      {"an index entry outside the disk", [](DiskImage& d) { SetWord(d, 1, 0, 0x0FFF); },
       FindingLevel::Fault,
       "index entry 1 (sector 4095): its index entry points at sector 4095, outside the disk "
       "(of 360 sectors)",
       ""},
      {"the first entry blanked", [](DiskImage& d) { SetWord(d, 1, 0, 0); }, FindingLevel::Fault,
       "sector 1 has an entry after its end mark, which the TI does not see (a copy-protected "
       "disk?)",
       ""},
      {"two entries, one descriptor", [](DiskImage& d) { SetWord(d, 1, 2, 2); },
       FindingLevel::Fault, "index entries 1 and 2 both point at sector 2", ""},
      {"a chain outside the disk",
       [](DiskImage& d) {
         SetChain(d, 2, {{0x200, 2}});
       },
       FindingLevel::Fault,
       "A: its data chain points at sector 512, outside the disk (of 360 sectors)", "A"},
      {"a chain into the disk's own blocks",
       [](DiskImage& d) {
         SetChain(d, 2, {{1, 2}});
       },
       FindingLevel::Fault,
       "A: its data chain points at sector 1, which holds the disk's own blocks", "A"},
      {"a chain that loops",
       [](DiskImage& d) {
         SetChain(d, 3, {{37, 1}, {37, 3}});
       },
       FindingLevel::Fault, "B: its data chain comes back to sector 37", "B"},
      {"a chain that goes back",
       [](DiskImage& d) {
         SetChain(d, 3, {{37, 3}, {41, 2}});
       },
       FindingLevel::Fault, "B: its data chain goes back at pointer 2 (to file sector 2 after 3)",
       "B"},
      {"a chain shorter than the file", [](DiskImage& d) { SetWord(d, 2, 14, 5); },
       FindingLevel::Fault, "A: its descriptor counts 5 sectors, its data chain gives 3", "A"},
      {"records past the data", [](DiskImage& d) { d.Sector(3)[18] = 100; }, FindingLevel::Fault,
       "B: its descriptor counts 100 records, but its 4 sectors hold at most 12", ""},
      {"records too long for a sector", [](DiskImage& d) { d.Sector(3)[13] = 4; },
       FindingLevel::Fault, "B: 4 records of 80 bytes do not fit a sector", ""},
      {"two files on one sector",
       [](DiskImage& d) {
         SetChain(d, 3, {{35, 3}});
       },
       FindingLevel::Fault, "A and B share sector 35", ""},
      {"a used sector marked free", [](DiskImage& d) { d.Sector(0)[56 + 4] &= 0xFB; },
       FindingLevel::Fault,
       "the bitmap calls A's sector 34 free, so a new file could be written there", ""},
      {"two files of one name", [](DiskImage& d) { d.Sector(3)[0] = 'A'; }, FindingLevel::Fault,
       "two files are named A", ""},
      {"sectors marked used that no file uses", [](DiskImage& d) { d.Sector(0)[56 + 10] = 0x0F; },
       FindingLevel::Note, "the bitmap marks sectors 80 to 83 used, but no file uses them", ""},
      {"an unsorted index",
       [](DiskImage& d) {
         SetWord(d, 1, 0, 3);
         SetWord(d, 1, 2, 2);
       },
       FindingLevel::Note,
       "the index is not sorted by name (B comes before A): the TI may not find some files", ""},
      {"a VARIABLE file's level-3 field", [](DiskImage& d) { d.Sector(3)[12] = 0x80; },
       FindingLevel::Note, "B: a VARIABLE file's level-3 field counts its sectors, 4, but holds 10",
       ""},
  };
  for (const Case& c : cases) {
    DiskImage disk = SoundDisk();
    c.m_damage(disk);
    const std::vector<DiskFinding> findings = CheckDisk(disk);
    EXPECT_NE(std::find(findings.begin(), findings.end(), DiskFinding{c.m_level, c.m_finding}),
              findings.end())
        << c.m_what << ": " << ::testing::PrintToString(findings.size()) << " findings, first "
        << (findings.empty() ? std::string() : findings[0].m_text);

    const DiskCatalogue catalogue = ReadCatalogue(disk);
    for (const DiskEntry& entry : catalogue.m_files) {
      const FiadRead taken = TakeDiskFile(disk, entry, FiadHeaderKind::Tifiles);
      EXPECT_EQ(!taken.m_fiad, !entry.m_fault.empty()) << c.m_what;
      if (!c.m_unreadable.empty() && entry.m_name == c.m_unreadable) {
        EXPECT_FALSE(taken.m_fiad) << c.m_what;
      }
    }

    const DiskImage damaged = disk;
    const DiskChangeResult added =
        AddDiskFile(disk, MakeDiskFiad("C", FileFlags::kProgram, 0, 0, 2, 0, 0), false);
    if (c.m_level == FindingLevel::Fault) {
      EXPECT_EQ(added.m_change, DiskChange::Refused) << c.m_what;
      EXPECT_EQ(
          added.m_message.rfind("the disk has faults, and Tavlin changes only a sound disk: ", 0),
          0u)
          << added.m_message;
      EXPECT_EQ(disk.m_sectors, damaged.m_sectors) << c.m_what;
      EXPECT_FALSE(DeleteDiskFile(disk, "A")) << c.m_what;
      EXPECT_FALSE(RenameDiskFile(disk, "A", "Z")) << c.m_what;
      EXPECT_EQ(disk.m_sectors, damaged.m_sectors) << c.m_what;
    } else {
      // A note leaves the disk open to changes, and a change sets it right
      // where it can (the index is written sorted).
      EXPECT_TRUE(added) << c.m_what << ": " << added.m_message;
      for (const DiskFinding& finding : CheckDisk(disk)) {
        EXPECT_EQ(finding.m_level, FindingLevel::Note) << c.m_what << ": " << finding.m_text;
        EXPECT_EQ(finding.m_text.find("not sorted"), std::string::npos) << c.m_what;
      }
    }
  }
}

// Bytes of any kind at the size of a disk: the reader, the check and every
// change either work or say why, and a disk a change was made on is sound.
TEST(DiskHostile, RandomSectorsNeverCrashTheReader) {
  std::mt19937 random(20231);
  for (int round = 0; round < 200; ++round) {
    DiskImage disk = SoundDisk();
    // Spoil a few bytes of the blocks and descriptors.
    const int spoils = 1 + static_cast<int>(random() % 6);
    for (int i = 0; i < spoils; ++i) {
      const int sector = static_cast<int>(random() % 4);
      disk.Sector(sector)[random() % kSectorBytes] = static_cast<uint8_t>(random());
    }
    const DiskCatalogue catalogue = ReadCatalogue(disk);
    for (const DiskEntry& entry : catalogue.m_files) {
      const FiadRead taken = TakeDiskFile(disk, entry, FiadHeaderKind::Plain);
      if (taken.m_fiad) {
        EXPECT_EQ(taken.m_fiad->m_data.size(), static_cast<size_t>(entry.m_sectors) * kSectorBytes);
      }
    }
    const bool sound = MayChangeDisk(disk).IsOk();
    const DiskChangeResult added =
        AddDiskFile(disk, MakeDiskFiad("NEW", FileFlags::kProgram, 0, 0, 5, 0, 0), false);
    if (!sound) {
      EXPECT_EQ(added.m_change, DiskChange::Refused);
    } else if (added) {
      EXPECT_TRUE(MayChangeDisk(disk).IsOk()) << round;
    }
  }
}

}  // namespace
}  // namespace tavlin
