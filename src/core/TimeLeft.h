#pragma once
// How long long work has still to go, told from how fast it went so far: the
// one rule the progress window and the command line's bar both show.

#include <cmath>
#include <optional>

namespace tavlin {

// Below this much done, or this soon, the time left is guesswork.
inline constexpr double kLeastFractionToTell = 0.02;
inline constexpr double kLeastSecondsToTell = 1.0;

// The seconds left, whole ones rounded up, after `elapsedSeconds` for
// `fraction` of the work; nothing while it would be guesswork.
inline std::optional<double> TimeLeftSeconds(double fraction, double elapsedSeconds) {
  if (fraction < kLeastFractionToTell || fraction > 1.0 || elapsedSeconds < kLeastSecondsToTell) {
    return std::nullopt;
  }
  return std::ceil(elapsedSeconds * (1.0 - fraction) / fraction);
}

}  // namespace tavlin
