#include "TimeText.h"

#include <algorithm>
#include <cmath>

namespace tavlin {

QString MinutesSeconds(double seconds, bool tenths) {
  // Counted in tenths, so that 59.96 s shows as 0:59.9, not 0:60.0.
  const auto count = static_cast<long long>(std::floor(std::max(seconds, 0.0) * 10.0 + 1e-6));
  const long long whole = count / 10;
  const long long hours = whole / 3600;
  const long long minutes = hours > 0 ? (whole / 60) % 60 : whole / 60;
  QString text = QStringLiteral("%1:%2")
                     .arg(minutes, hours > 0 ? 2 : 1, 10, QLatin1Char('0'))
                     .arg(whole % 60, 2, 10, QLatin1Char('0'));
  if (tenths) text += QLatin1Char('.') + QString::number(count % 10);
  return hours > 0 ? QString::number(hours) + QLatin1Char(':') + text : text;
}

}  // namespace tavlin
