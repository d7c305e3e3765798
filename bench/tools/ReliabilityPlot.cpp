// The reliability table of tavlin_recover_reliability drawn as a picture:
//
//   tavlin_reliability_plot TABLE.tsv PICTURE.png
//
// Above, the records binned by the chance of being wrong Recover stated,
// against the share of them that were wrong, with 95 % intervals (a bin
// with none wrong shows its interval only, from the bottom); the diagonal is
// a perfect statement, and records are accepted left of the limit. Below,
// the wrong share among the records each rule accepts: Recover's (stated
// chance below the limit) and "the checksum matches" on the same copies,
// for one take and for two takes fused, each with how many it accepted.
// Drawn with QPainter on a QImage (offscreen); no window opens.
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

namespace {

struct BinRow {
  double m_stated = 0;
  double m_share = 0;
  double m_low = 0;
  double m_high = 1;
  long long m_records = 0;
};

struct RuleRow {
  QString m_kind;
  QString m_rule;
  long long m_records = 0;
  long long m_accepted = 0;
  long long m_wrong = 0;
  double m_low = 0;
  double m_high = 1;
};

constexpr double kFloor = 1e-7;  // where zero is drawn on a log axis
constexpr double kLimit = 1e-4;  // the acceptance limit

// A log axis from 10^lo to 10^hi onto pixels [from, to].
struct LogAxis {
  double m_lo, m_hi, m_from, m_to;
  double operator()(double v) const {
    const double e = std::log10(std::max(v, std::pow(10.0, m_lo)));
    return m_from + (e - m_lo) / (m_hi - m_lo) * (m_to - m_from);
  }
};

void Frame(QPainter& p, const QRectF& box, const LogAxis& x, const LogAxis* xAxis, const LogAxis& y,
           const QString& xTitle, const QString& yTitle, int xStep) {
  p.setPen(QPen(QColor(225, 225, 225), 1));
  if (xAxis != nullptr) {
    for (int e = static_cast<int>(x.m_lo); e <= static_cast<int>(x.m_hi); e += xStep) {
      p.drawLine(QPointF(x(std::pow(10.0, e)), box.top()),
                 QPointF(x(std::pow(10.0, e)), box.bottom()));
    }
  }
  for (int e = static_cast<int>(y.m_lo); e <= static_cast<int>(y.m_hi); ++e) {
    p.drawLine(QPointF(box.left(), y(std::pow(10.0, e))),
               QPointF(box.right(), y(std::pow(10.0, e))));
  }
  p.setPen(QPen(Qt::black, 1));
  p.drawRect(box);
  QFont small = p.font();
  small.setPointSizeF(9);
  p.setFont(small);
  if (xAxis != nullptr) {
    for (int e = static_cast<int>(x.m_lo); e <= static_cast<int>(x.m_hi); e += xStep) {
      p.drawText(QRectF(x(std::pow(10.0, e)) - 30, box.bottom() + 4, 60, 16), Qt::AlignCenter,
                 e == 0 ? QString("1") : QString("1e%1").arg(e));
    }
  }
  for (int e = static_cast<int>(y.m_lo); e <= static_cast<int>(y.m_hi); ++e) {
    const QString label = e == static_cast<int>(y.m_lo) ? QString("0")
                          : e == 0                      ? QString("1")
                                                        : QString("1e%1").arg(e);
    p.drawText(QRectF(box.left() - 48, y(std::pow(10.0, e)) - 8, 44, 16),
               Qt::AlignRight | Qt::AlignVCenter, label);
  }
  p.drawText(QRectF(box.left(), box.bottom() + 22, box.width(), 18), Qt::AlignCenter, xTitle);
  p.save();
  p.translate(box.left() - 62, box.center().y());
  p.rotate(-90);
  p.drawText(QRectF(-box.height() / 2, -9, box.height(), 18), Qt::AlignCenter, yTitle);
  p.restore();
}

// A point with its interval; hollow when none was wrong.
void Mark(QPainter& p, double x, double yLow, double yHigh, double y, bool none, const QColor& c) {
  p.setPen(QPen(c, 1.6));
  p.drawLine(QPointF(x, yLow), QPointF(x, yHigh));
  p.drawLine(QPointF(x - 4, yHigh), QPointF(x + 4, yHigh));
  p.setBrush(none ? QBrush(Qt::white) : QBrush(c));
  p.drawEllipse(QPointF(x, y), 4.5, 4.5);
  p.setBrush(Qt::NoBrush);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s TABLE.tsv PICTURE.png\n", argv[0]);
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QFile file(QString::fromLocal8Bit(argv[1]));
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  std::map<QString, std::vector<BinRow>> bins;
  std::vector<RuleRow> rules;
  QTextStream in(&file);
  while (!in.atEnd()) {
    const QStringList f = in.readLine().split('\t');
    if (f.size() >= 11 && f[0] == "bin") {
      bins[f[1]].push_back({f[5].toDouble(), f[6].toDouble() / std::max(1.0, f[4].toDouble()),
                            f[7].toDouble(), f[8].toDouble(), f[4].toLongLong()});
    } else if (f.size() >= 8 && f[0] == "rule") {
      rules.push_back({f[1], f[2], f[3].toLongLong(), f[4].toLongLong(), f[5].toLongLong(),
                       f[6].toDouble(), f[7].toDouble()});
    }
  }
  if (bins.empty()) {
    std::fprintf(stderr, "%s holds no table\n", argv[1]);
    return 1;
  }

  QImage image(760, 1030, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QFont font = p.font();
  font.setPointSizeF(10.5);
  p.setFont(font);
  const QColor colours[] = {QColor(31, 96, 180), QColor(30, 150, 80)};
  const QColor naive(200, 60, 40);

  // Above: stated against observed.
  const QRectF left(90, 60, 640, 400);
  const LogAxis x{-18, 0, left.left(), left.right()};
  const LogAxis y{std::log10(kFloor), 0, left.bottom(), left.top()};
  Frame(p, left, x, &x, y, "chance of being wrong Recover stated (bin mean)",
        "share of the bin's records that were wrong", 2);
  p.setPen(QPen(QColor(120, 120, 120), 1, Qt::DashLine));
  p.drawLine(QPointF(x(kFloor), y(kFloor)), QPointF(x(1), y(1)));
  p.setPen(QPen(QColor(200, 120, 0), 1.5, Qt::DashLine));
  p.drawLine(QPointF(x(kLimit), left.top()), QPointF(x(kLimit), left.bottom()));
  p.drawText(QRectF(x(kLimit) - 150, left.top() + 4, 146, 36), Qt::AlignRight | Qt::TextWordWrap,
             "accepted left of 1e-4");
  int k = 0;
  double legendY = left.top() + 10;
  for (const auto& [kind, rows] : bins) {
    const QColor c = colours[k % 2];
    const double shift = k * 6.0;
    for (const BinRow& row : rows) {
      const bool none = row.m_share <= 0;
      Mark(p, x(std::max(row.m_stated, 1e-18)) + shift, y(std::max(row.m_low, kFloor)),
           y(std::max(row.m_high, kFloor)), y(none ? kFloor : row.m_share), none, c);
    }
    p.setPen(QPen(c, 1.6));
    p.setBrush(c);
    p.drawEllipse(QPointF(left.left() + 16, legendY + 8), 4.5, 4.5);
    p.setBrush(Qt::NoBrush);
    p.setPen(Qt::black);
    p.drawText(QRectF(left.left() + 26, legendY, 300, 16), Qt::AlignLeft | Qt::AlignVCenter, kind);
    legendY += 18;
    ++k;
  }
  p.drawText(QRectF(left.left() + 10, legendY, 400, 32), Qt::AlignLeft | Qt::TextWordWrap,
             "hollow: none wrong; bars: 95 % intervals");

  // Below: each rule's wrong share among what it accepted.
  const QRectF right(90, 580, 640, 360);
  const LogAxis none{0, 1, right.left(), right.right()};
  const LogAxis y2{std::log10(kFloor), -1, right.bottom(), right.top()};
  Frame(p, right, none, nullptr, y2, "", "wrong share among the records accepted", 1);
  const double step = right.width() / static_cast<double>(rules.size() + 1);
  QFont small = p.font();
  small.setPointSizeF(8.5);
  for (size_t r = 0; r < rules.size(); ++r) {
    const RuleRow& rule = rules[r];
    const double cx = right.left() + step * static_cast<double>(r + 1);
    const bool recover = rule.m_rule.startsWith("P(wrong)");
    const QColor c = recover ? colours[rule.m_kind == bins.begin()->first ? 0 : 1] : naive;
    const double share = rule.m_accepted > 0 ? static_cast<double>(rule.m_wrong) /
                                                   static_cast<double>(rule.m_accepted)
                                             : 0;
    Mark(p, cx, y2(std::max(rule.m_low, kFloor)), y2(std::max(rule.m_high, kFloor)),
         y2(share > 0 ? share : kFloor), share <= 0, c);
    p.setFont(small);
    p.setPen(Qt::black);
    const QString text = QString("%1:\n%2\n%3 % accepted\n%4 wrong")
                             .arg(rule.m_kind, recover ? "Recover" : "checksum\nmatches")
                             .arg(100.0 * static_cast<double>(rule.m_accepted) /
                                      static_cast<double>(std::max(1LL, rule.m_records)),
                                  0, 'f', 1)
                             .arg(rule.m_wrong);
    p.drawText(QRectF(cx - step / 2, right.bottom() + 4, step, 90), Qt::AlignHCenter | Qt::AlignTop,
               text);
    p.setFont(font);
  }
  p.setPen(QPen(QColor(200, 120, 0), 1.5, Qt::DashLine));
  p.drawLine(QPointF(right.left(), y2(kLimit)), QPointF(right.right(), y2(kLimit)));
  p.drawText(QRectF(right.left() + 4, y2(kLimit) - 18, right.width() - 8, 16), Qt::AlignRight,
             "1e-4");

  long long records = 0;
  for (const BinRow& row : bins.begin()->second) records += row.m_records;
  QFont title = font;
  title.setPointSizeF(12);
  title.setBold(true);
  p.setFont(title);
  p.setPen(Qt::black);
  p.drawText(QRectF(0, 8, image.width(), 44), Qt::AlignCenter | Qt::TextWordWrap,
             QString("Recover's stated chance of being wrong against the records that were "
                     "wrong\n(%L1 simulated records)")
                 .arg(records));
  p.end();
  if (!image.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
