// The nine bit recognition pictures as XPM text.
#include "DebugPictures.h"

namespace tavlin {
namespace {

// clang-format off
const char* const kBit0UpXpm[] = {
  "37 20 3 1",
  "  c None",
  "k c #000080",
  "g c #80A080",
  "                                     ",
  "                                     ",
  "                               kkkkkk",
  "                            kkk      ",
  "                          kk         ",
  "                         k           ",
  "                       kk            ",
  "                     kk              ",
  "                    k                ",
  "                   k                 ",
  " ggggggggggggggggkkggggggggggggggggg ",
  "                k                    ",
  "              kk                     ",
  "             k                       ",
  "           kk                        ",
  "         kk                          ",
  "      kkk                            ",
  " kkkkk                               ",
  "k                                    ",
  "                                     "};

// The first string gives 37 columns, 20 rows, 3 colours and 1 character per pixel. Three colour
// lines follow, then the 20 rows, so the array holds 24 strings. The wave falls from top left to
// bottom right, roughly the mirror image of the picture above, and crosses the green axis once, in
// the eleventh row.
const char* const kBit0DownXpm[] = {
  "37 20 3 1",
  "  c None",
  "k c #000080",
  "g c #80A080",
  "                                     ",
  "                                     ",
  "kkkkkk                               ",
  "      kkk                            ",
  "         kk                          ",
  "           kk                        ",
  "             k                       ",
  "              kk                     ",
  "                k                    ",
  "                 k                   ",
  " gggggggggggggggggkkgggggggggggggggg ",
  "                    k                ",
  "                     kk              ",
  "                       kk            ",
  "                         k           ",
  "                          kk         ",
  "                            kkk      ",
  "                               kkkkk ",
  "                                    k",
  "                                     "};

// One hump: the wave comes from below, crosses the axis at column 9 counted from 0, peaks in the
// middle and crosses back at column 27. Two crossings within the width, against one for the bit 0
// pictures, tell the two values apart.
const char* const kBit1UpDownXpm[] = {
  "37 20 3 1",
  "  c None",
  "k c #000080",
  "g c #80A080",
  "                                     ",
  "                                     ",
  "                kkkkk                ",
  "              kk     kk              ",
  "             k         k             ",
  "            k           k            ",
  "            k           k            ",
  "           k             k           ",
  "          k               k          ",
  "         k                 k         ",
  " ggggggggkgggggggggggggggggkgggggggg ",
  "        k                   k        ",
  "       k                     k       ",
  "      k                      k       ",
  "      k                       k      ",
  "     k                         k     ",
  "   kk                           kk   ",
  " kk                               kk ",
  "k                                   k",
  "                                     "};

// The opposite polarity: the wave starts and ends at the top and has its lowest point at column
// 18, the middle of the 37. The axis stays in the eleventh row and is crossed at columns 9 and 26,
// so the pictures line up when shown one above the other.
const char* const kBit1DownUpXpm[] = {
  "37 20 3 1",
  "  c None",
  "k c #000080",
  "g c #80A080",
  "                                     ",
  "                                     ",
  "kkk                               kkk",
  "   kk                           kk   ",
  "     k                         k     ",
  "      k                       k      ",
  "      k                      k       ",
  "       k                     k       ",
  "        k                   k        ",
  "        k                  k         ",
  " ggggggggkgggggggggggggggggkgggggggg ",
  "          k               k          ",
  "           k             k           ",
  "            k           k            ",
  "            k           k            ",
  "             k         k             ",
  "              kk     kk              ",
  "                kk kk                ",
  "                  k                  ",
  "                                     "};

// With two colours there are two colour lines, then 13 rows of 14 characters. The space is the
// colour None, which is transparent, so the button's face shows around the triangle. The triangle
// grows from 1 to 6 pixels and back over 11 rows, with an empty row above and below.
const char* const kMoveLeftXpm[] = {
  "14 13 2 1",
  "  c None",
  "k c #000000",
  "              ",
  "         k    ",
  "        kk    ",
  "       kkk    ",
  "      kkkk    ",
  "     kkkkk    ",
  "    kkkkkk    ",
  "     kkkkk    ",
  "      kkkk    ",
  "       kkk    ",
  "        kk    ",
  "         k    ",
  "              "};

// The exact mirror of the left arrow: column c there is column 13 - c here, so the upright edge
// moves from column 9 to 4 and the tip from 4 to 9. A change to one needs the same change in the
// other to keep the pair alike.
const char* const kMoveRightXpm[] = {
  "14 13 2 1",
  "  c None",
  "k c #000000",
  "              ",
  "    k         ",
  "    kk        ",
  "    kkk       ",
  "    kkkk      ",
  "    kkkkk     ",
  "    kkkkkk    ",
  "    kkkkk     ",
  "    kkkk      ",
  "    kkk       ",
  "    kk        ",
  "    k         ",
  "              "};

// Two triangles, each 6 pixels wide, in columns 1 to 6 and 7 to 12. They touch only in the middle
// row, which is why that row is an unbroken run of 12.
const char* const kPreviousByteXpm[] = {
  "14 13 2 1",
  "  c None",
  "k c #000000",
  "              ",
  "      k     k ",
  "     kk    kk ",
  "    kkk   kkk ",
  "   kkkk  kkkk ",
  "  kkkkk kkkkk ",
  " kkkkkkkkkkkk ",
  "  kkkkk kkkkk ",
  "   kkkk  kkkk ",
  "    kkk   kkk ",
  "     kk    kk ",
  "      k     k ",
  "              "};

// The exact mirror of the picture above, with the upright edges at columns 1 and 7 and the tips at
// 6 and 12.
const char* const kNextByteXpm[] = {
  "14 13 2 1",
  "  c None",
  "k c #000000",
  "              ",
  " k     k      ",
  " kk    kk     ",
  " kkk   kkk    ",
  " kkkk  kkkk   ",
  " kkkkk kkkkk  ",
  " kkkkkkkkkkkk ",
  " kkkkk kkkkk  ",
  " kkkk  kkkk   ",
  " kkk   kkk    ",
  " kk    kk     ",
  " k     k      ",
  "              "};

// This icon has a third colour, so its header says 3. With 2 there, the red colour's line would be
// read as the first row of pixels. The row without red separates the question mark's hook from its
// dot.
const char* const kNextInconsistentXpm[] = {
  "14 13 3 1",
  "  c None",
  "k c #000000",
  "r c #C00000",
  "              ",
  "              ",
  "  rrrr  kk    ",
  " rr  rr  kk   ",
  "     rr   kk  ",
  "    rr     kk ",
  "   rr       k ",
  "   rr      kk ",
  "          kk  ",
  "   rr    kk   ",
  "   rr   kk    ",
  "              ",
  "              "};
// clang-format on

}  // namespace

// Each constructor receives a bare pointer without a length, so the decoder trusts the sizes in
// the header string; a header that promises more rows than the array holds would make it read past
// the end. The pictures are decoded anew on each call, and a button's icon keeps its own share of
// the pixels, so the returned structure may go away once the buttons are made.
DebugPictures LoadDebugPictures() {
  DebugPictures pictures;
  pictures.m_bit0Up = QPixmap(kBit0UpXpm);
  pictures.m_bit0Down = QPixmap(kBit0DownXpm);
  pictures.m_bit1UpDown = QPixmap(kBit1UpDownXpm);
  pictures.m_bit1DownUp = QPixmap(kBit1DownUpXpm);
  pictures.m_moveLeft = QPixmap(kMoveLeftXpm);
  pictures.m_moveRight = QPixmap(kMoveRightXpm);
  pictures.m_previousByte = QPixmap(kPreviousByteXpm);
  pictures.m_nextByte = QPixmap(kNextByteXpm);
  pictures.m_nextInconsistent = QPixmap(kNextInconsistentXpm);
  return pictures;
}

}  // namespace tavlin
