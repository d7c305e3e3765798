#pragma once
// Recordings come at any loudness. MeasureVolume takes the mean peak and
// trough of the whole recording as the volume levels, and ScaleTemplates
// shrinks or stretches the template shapes to them.

#include <cstdint>

#include "decode/TuningSettings.h"
#include "decode/WaveTables.h"

namespace tavlin {

class Host;
class WavReader;

// Sets VolumeUpper and VolumeLower from every 100th byte of the recording,
// from 1000 bytes after the first sample (offset dataStart - 1) to 1000 bytes
// before the end. Does nothing unless AutoVolume is on and a template method
// is chosen. A recording too short for one group keeps the levels it had.
void MeasureVolume(TuningSettings& settings, Host& host, WavReader& wav, int64_t dataStart);

// Scales entries 1..32 of the recognition rows and the detection row about the
// centre line: levels above it by VolumeUpper, below it by -VolumeLower.
// Does nothing for the "DC Offset" method.
void ScaleTemplates(const TuningSettings& settings, Templates& templates);

}  // namespace tavlin
