// The five main-window pictures as XPM text.
#include "Pictures.h"

#include <QImage>
#include <QPainter>
#include <cmath>

namespace tavlin {
namespace {

// clang-format off
const char* const kSaveXpm[] = {
  "14 14 6 1",
  "  c None",
  ". c #001060",
  "b c #2858D8",
  "s c #C0C8D0",
  "w c #FFFFFF",
  "g c #7090C0",
  "..............",
  ".bb.ssssss.bb.",
  ".bb.ss..ss.bb.",
  ".bb.ss..ss.bb.",
  ".bb.ssssss.bb.",
  ".bbb......bbb.",
  ".bbbbbbbbbbbb.",
  ".bwwwwwwwwwwb.",
  ".bwggggggggwb.",
  ".bwwwwwwwwwwb.",
  ".bwggggggggwb.",
  ".bwwwwwwwwwwb.",
  ".bwwwwwwwwwwb.",
  ".............."};

const char* const kDeleteXpm[] = {
  "14 14 3 1",
  "  c None",
  "r c #E01818",
  "d c #900000",
  "              ",
  " dr        rd ",
  " rrr      rrr ",
  "  rrr    rrr  ",
  "   rrr  rrr   ",
  "    rrrrrr    ",
  "     rrrr     ",
  "     rrrr     ",
  "    rrrrrr    ",
  "   rrr  rrr   ",
  "  rrr    rrr  ",
  " rrr      rrr ",
  " dr        rd ",
  "              "};

const char* const kRenameXpm[] = {
  "14 14 5 1",
  "  c None",
  "k c #000000",
  "g c #707070",
  "w c #FFFFFF",
  "b c #203890",
  "         kkk  ",
  "          k   ",
  "          k   ",
  "ggggggggggkggg",
  "gwwwwwwwwwkwwg",
  "gwwwwwwwwwkwwg",
  "gwbbwbbbwwkwwg",
  "gwbbwbbbwwkwwg",
  "gwwwwwwwwwkwwg",
  "gwwwwwwwwwkwwg",
  "ggggggggggkggg",
  "          k   ",
  "          k   ",
  "         kkk  "};

const char* const kViewXpm[] = {
  "14 14 4 1",
  "  c None",
  "k c #004050",
  "c c #80F0F8",
  "b c #205060",
  " kkkkkkkkk    ",
  " kccccccckk   ",
  " kcccccccckk  ",
  " kcbbbbbcccck ",
  " kcccccccccck ",
  " kcbbbbbbbbck ",
  " kcccccccccck ",
  " kcbbbbbbbcck ",
  " kcccccccccck ",
  " kcbbbbbbbbck ",
  " kcccccccccck ",
  " kcbbbbbcccck ",
  " kcccccccccck ",
  " kkkkkkkkkkkk "};

const char* const kClearXpm[] = {
  "8 10 4 1",
  "  c None",
  "y c #F8D800",
  "k c #404040",
  "w c #FFFFFF",
  "y y     ",
  " y  kkk ",
  "yyy kwwk",
  " y  kwwk",
  "y y kwwk",
  "  kkkwwk",
  "  kwwwwk",
  "  kwwwwk",
  "  kwwwwk",
  "  kkkkkk"};
// clang-format on

}  // namespace

MainPictures LoadMainPictures() {
  return MainPictures{QPixmap(kSaveXpm), QPixmap(kDeleteXpm), QPixmap(kRenameXpm),
                      QPixmap(kViewXpm), QPixmap(kClearXpm)};
}

}  // namespace tavlin

namespace tavlin {

QIcon CrispIcon(const QPixmap& picture) {
  QIcon icon(picture);
  for (const int times : {2, 3}) {
    QPixmap large =
        picture.scaled(picture.size() * times, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    large.setDevicePixelRatio(times);
    icon.addPixmap(large);
  }
  return icon;
}

void DrawPicture(QPainter& painter, const QRect& target, const QImage& picture) {
  if (picture.isNull() || target.isEmpty()) return;
  const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const double across = target.width() * ratio / picture.width();
  const double down = target.height() * ratio / picture.height();
  const auto whole = [](double times) { return std::abs(times - std::round(times)) < 1e-6; };
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, !(whole(across) && whole(down)));
  painter.drawImage(target, picture);
  painter.restore();
}

}  // namespace tavlin
