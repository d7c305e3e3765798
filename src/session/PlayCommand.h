#pragma once
// Play (the window's Play, `tavlin-cli play`): FIADs sent to the sound card
// as the tape the computer reads, one file after another with a pause
// between them, drawn with the wave shape the Tuning dialog chose.

#include <string_view>
#include <vector>

#include "core/Outcome.h"
#include "decode/TuningSettings.h"
#include "decode/WaveTables.h"
#include "fiad/FiadList.h"
#include "tape/TapeModel.h"
#include "tapefile/TapeWriter.h"

namespace tavlin {

inline constexpr std::string_view kPlayTitle = "Tavlin - Play";

// The silence between two files of a played tape: that of a tape written
// with several files (tapefile/TapeWriter.h).
inline constexpr double kPlayPauseSeconds = kDefaultTapeGapSeconds;

// The tape of the FIADs in `slots`, in that order. Fails, naming the FIAD,
// when one needs more records than a tape can announce.
Outcome PlayTapeOf(const FiadList& list, const std::vector<int>& slots, TapeModel& tape);

// The wave table a played tape is drawn from.
const WaveTable& PlayWaveTable(const TuningSettings& settings);

// "1:05": a time left or played, in minutes and seconds.
std::string ClockText(double seconds);

}  // namespace tavlin
