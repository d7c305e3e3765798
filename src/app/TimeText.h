#pragma once
// Times as the windows show them: minutes and seconds.

#include <QString>

namespace tavlin {

// "m:ss" (and "h:mm:ss" from an hour on) of a time in seconds, rounded down;
// with `tenths`, "m:ss.s".
QString MinutesSeconds(double seconds, bool tenths = false);

}  // namespace tavlin
