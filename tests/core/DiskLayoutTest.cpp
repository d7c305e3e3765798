// The disk as the TI reads it, byte for byte: a disk made here with two files
// (a program and a DIS/VAR 80 file of 259 sectors), compared with the volume
// block, the index and the descriptor records written out by hand; then
// filled to its last sector.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/DiskTestFiles.h"
#include "disk/DiskCatalogue.h"
#include "disk/DiskCheck.h"
#include "disk/DiskEdit.h"
#include "disk/DiskGeometry.h"
#include "disk/DiskLayout.h"

namespace tavlin {
namespace {

using test::Bytes;
using test::MakeDiskFiad;

// Bytes given as runs: {offset, bytes...}; the rest of the sector is `fill`.
struct Run {
  int m_at;
  Bytes m_bytes;
};
Bytes SectorOf(std::initializer_list<Run> runs, uint8_t fill = 0) {
  Bytes sector(kSectorBytes, fill);
  for (const Run& run : runs) {
    std::copy(run.m_bytes.begin(), run.m_bytes.end(), sector.begin() + run.m_at);
  }
  return sector;
}

Bytes Repeat(size_t count, uint8_t byte) {
  return Bytes(count, byte);
}

Bytes SectorBytes(const DiskImage& image, int sector) {
  const std::span<const uint8_t> bytes = image.Sector(sector);
  return Bytes(bytes.begin(), bytes.end());
}

TEST(DiskLayout, TwoFilesAndAFullDiskByteForByte) {
  DiskImage disk = BlankDisk(*FindGeometry("sssd"), "TWOFILES");
  // PROG: a program of 2 sectors, its last one used to byte 64. DATA: DIS/VAR
  // 80 of 259 (0x0103) sectors, whose level-3 field holds the sector count,
  // least significant byte first.
  const Fiad prog = MakeDiskFiad("PROG", FileFlags::kProgram, 0, 0, 2, 0x40, 0, 1);
  const Fiad data = MakeDiskFiad("DATA", FileFlags::kVariable, 3, 80, 259, 0x2A, 259, 2);
  ASSERT_TRUE(AddDiskFile(disk, prog, false));
  ASSERT_TRUE(AddDiskFile(disk, data, false));

  struct Case {
    const char* m_what;
    int m_sector;
    Bytes m_expected;
  };
  const Case cases[] = {
      {"volume block", 0,
       SectorOf({
           {0, {'T', 'W', 'O', 'F', 'I', 'L', 'E', 'S', ' ', ' '}},
           {10, {0x01, 0x68}},        // 360 sectors
           {12, {9, 'D', 'S', 'K'}},  // 9 a track, the marker
           {16, {' ', 40, 1, 1}},     // unprotected, 40 tracks, 1 side, single density
           // The bitmap: sectors 0 to 3 (blocks and descriptors), 34 to 294
           // (the data), and the units past sector 359.
           {56, {0x0F, 0, 0, 0, 0xFC}},
           {61, Repeat(31, 0xFF)},    // sectors 40 to 287
           {92, {0x7F}},              // 288 to 294
           {101, Repeat(155, 0xFF)},  // past the disk
       })},
      // DATA sorts before PROG: sector 3, then sector 2.
      {"index", 1, SectorOf({{0, {0x00, 0x03, 0x00, 0x02}}})},
      {"PROG's descriptor", 2,
       SectorOf({
           {0, {'P', 'R', 'O', 'G', ' ', ' ', ' ', ' ', ' ', ' '}},
           {10, {0x00, 0x00, 0x01, 0x00, 0x00, 0x02, 0x40, 0x00, 0x00, 0x00}},
           // Sectors 34 and 35: start 0x022, last file sector 1.
           {28, {0x22, 0x10, 0x00}},
       })},
      {"DATA's descriptor", 3,
       SectorOf({
           {0, {'D', 'A', 'T', 'A', ' ', ' ', ' ', ' ', ' ', ' '}},
           // VARIABLE, 3 a sector, 0x0103 sectors, EOF 0x2A, 80 bytes,
           // level 3 = 259 least significant first.
           {10, {0x00, 0x00, 0x80, 0x03, 0x01, 0x03, 0x2A, 80, 0x03, 0x01}},
           // Sectors 36 to 294: start 0x024, last file sector 0x102.
           {28, {0x24, 0x20, 0x10}},
       })},
      {"a sector no file uses", 4, Repeat(kSectorBytes, kFormatFill)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SectorBytes(disk, c.m_sector), c.m_expected) << c.m_what;
  }
  // The data as the FIADs hold it, from sectors 34 and 36 on.
  EXPECT_TRUE(
      std::equal(prog.m_data.begin(), prog.m_data.end(), disk.m_sectors.begin() + 34 * 256));
  EXPECT_TRUE(
      std::equal(data.m_data.begin(), data.m_data.end(), disk.m_sectors.begin() + 36 * 256));
  EXPECT_TRUE(CheckDisk(disk).empty());

  // The rest of the disk: 65 sectors after the data and 30 among the
  // descriptors. FILL takes sector 4 and the last 65; REST sector 5 and,
  // with no room after sector 34 left, sectors 6 to 33.
  EXPECT_EQ(FreeSectors(disk, ReadCatalogue(disk).m_volume), 95);
  ASSERT_TRUE(
      AddDiskFile(disk, MakeDiskFiad("FILL", FileFlags::kInternal, 4, 64, 65, 0, 260), false));
  ASSERT_TRUE(AddDiskFile(disk, MakeDiskFiad("REST", FileFlags::kProgram, 0, 0, 28, 0, 0), false));
  EXPECT_EQ(FreeSectors(disk, ReadCatalogue(disk).m_volume), 0);
  const Bytes block = SectorBytes(disk, 0);
  EXPECT_TRUE(std::all_of(block.begin() + 56, block.end(), [](uint8_t b) { return b == 0xFF; }));
  EXPECT_EQ(SectorBytes(disk, 1),
            SectorOf({{0, {0x00, 0x03, 0x00, 0x04, 0x00, 0x02, 0x00, 0x05}}}));
  // INT/FIX 64, 4 a sector: 260 (0x0104) records least significant first;
  // sectors 295 to 359 from 0x127, last file sector 64.
  EXPECT_EQ(SectorBytes(disk, 4), SectorOf({
                                      {0, {'F', 'I', 'L', 'L', ' ', ' ', ' ', ' ', ' ', ' '}},
                                      {10, {0, 0, 0x02, 4, 0x00, 65, 0, 64, 0x04, 0x01}},
                                      {28, {0x27, 0x01, 0x04}},
                                  }));
  EXPECT_EQ(SectorBytes(disk, 5)[28], 0x06);  // sectors 6 to 33: last file sector 27
  EXPECT_EQ(SectorBytes(disk, 5)[29], 0xB0);
  EXPECT_EQ(SectorBytes(disk, 5)[30], 0x01);
  EXPECT_TRUE(CheckDisk(disk).empty());

  const DiskImage unchanged = disk;
  const DiskChangeResult more =
      AddDiskFile(disk, MakeDiskFiad("MORE", FileFlags::kProgram, 0, 0, 1, 10, 0), false);
  EXPECT_EQ(more.m_change, DiskChange::NoRoom);
  EXPECT_EQ(more.m_message,
            "there is no room for MORE: it needs 2 sectors with its descriptor, the disk has 0 "
            "free");
  EXPECT_EQ(disk.m_sectors, unchanged.m_sectors);  // a refused change leaves the disk as it was
}

TEST(DiskLayout, ChainPointersPackTwelveBitFields) {
  struct Case {
    ChainPointer m_pointer;
    std::array<uint8_t, 3> m_bytes;
  };
  const Case cases[] = {
      {{0x022, 0x001}, {0x22, 0x10, 0x00}},
      {{0x024, 0x102}, {0x24, 0x20, 0x10}},
      {{0xFFF, 0xFFF}, {0xFF, 0xFF, 0xFF}},
      {{0x5A3, 0x0C7}, {0xA3, 0x75, 0x0C}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeChainPointer(c.m_pointer), c.m_bytes);
    EXPECT_EQ(DecodeChainPointer(c.m_bytes[0], c.m_bytes[1], c.m_bytes[2]), c.m_pointer);
  }
}

// Each geometry's blank disk: its volume block and bitmap as a formatter
// leaves them, allocation units on disks of more than 1600 sectors.
TEST(DiskLayout, BlankDisksOfEveryGeometry) {
  struct Case {
    const char* m_name;
    int m_sectors;
    int m_perUnit;
    int m_chainUnit;
    uint8_t m_firstBitmapByte;  // sectors 0 and 1 in use
  };
  const Case cases[] = {
      {"SSSD", 360, 1, 1, 0x03},    {"DSSD", 720, 1, 1, 0x03},    {"SSDD", 720, 1, 1, 0x03},
      {"DSDD", 1440, 1, 1, 0x03},   {"SSDD-16", 640, 1, 1, 0x03}, {"DSDD-16", 1280, 1, 1, 0x03},
      {"DSSD80", 1440, 1, 1, 0x03}, {"DSDD80", 2880, 2, 1, 0x01}, {"DSHD80", 5760, 4, 4, 0x01},
  };
  ASSERT_EQ(DiskGeometries().size(), std::size(cases));
  for (const Case& c : cases) {
    const DiskGeometry* geometry = FindGeometry(c.m_name);
    ASSERT_NE(geometry, nullptr) << c.m_name;
    EXPECT_EQ(geometry->Sectors(), c.m_sectors);
    EXPECT_EQ(GeometryName(geometry->m_sides, geometry->m_tracksPerSide,
                           geometry->m_sectorsPerTrack, geometry->m_density),
              c.m_name);
    EXPECT_EQ(SectorsPerAllocationUnit(c.m_sectors), c.m_perUnit) << c.m_name;
    EXPECT_EQ(ChainUnit(c.m_sectors), c.m_chainUnit) << c.m_name;
    const DiskImage blank = BlankDisk(*geometry, "BLANK");
    ASSERT_EQ(blank.SectorCount(), c.m_sectors);
    const Bytes block = SectorBytes(blank, 0);
    EXPECT_EQ(block[10] << 8 | block[11], c.m_sectors) << c.m_name;
    EXPECT_EQ(block[56], c.m_firstBitmapByte) << c.m_name;
    const int units = c.m_sectors / c.m_perUnit;
    for (int unit = 2; unit < VolumeBlock::kBitmapUnits; ++unit) {
      EXPECT_EQ(UnitMarked(blank, unit), unit >= units) << c.m_name << " unit " << unit;
    }
    const DiskCatalogue catalogue = ReadCatalogue(blank);
    EXPECT_TRUE(catalogue.m_fault.empty());
    EXPECT_TRUE(catalogue.m_files.empty());
    EXPECT_EQ(FreeSectors(blank, catalogue.m_volume),
              c.m_sectors - (c.m_perUnit == 1 ? 2 : c.m_perUnit));
    EXPECT_TRUE(CheckDisk(blank).empty()) << c.m_name;
  }
}

}  // namespace
}  // namespace tavlin
