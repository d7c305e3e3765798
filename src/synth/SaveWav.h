#pragma once
// A FIAD written as a cassette recording that plays back into the computer:
// 8-bit, 44100 Hz, mono PCM, every bit one 32-sample cell from the wave table
// of the current RecognitionMethod.

#include <functional>
#include <string>

#include "core/Outcome.h"
#include "decode/TuningSettings.h"
#include "fiad/FiadList.h"

namespace tavlin {

// The record count the tape announces for a slot (from its header).
int WavRecordCount(const FiadSlot& slot);

// ".wav" is appended unless the path ends in ".wav" or ".WAV".
std::string WavPathWithExtension(const std::string& path);

// Progress: called with 64 x (r - 1) + 1 before record r; the range is 0..64 x R.
using WavProgress = std::function<void(int value, int maximum)>;

// Writes the recording of `slot` to `path` (the path is used as given).
Outcome SaveWav(const TuningSettings& settings, const FiadSlot& slot, const std::string& path,
                const WavProgress& progress = {});

}  // namespace tavlin
