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

// The same measurement in pieces, for a run that goes in steps: made, it opens
// the "Auto Volume" window (when it applies); each Step reads up to the next
// move of the progress bar (5 MB of recording) and says whether more is to
// come. The last sets the levels and closes the window.
class VolumeMeasurement {
 public:
  VolumeMeasurement(TuningSettings& settings, Host& host, WavReader& wav, int64_t dataStart);
  bool Step();
  bool Done() const { return m_done; }

 private:
  TuningSettings& m_settings;
  Host& m_host;
  WavReader& m_wav;
  bool m_done = false;
  int64_t m_offset = 0;
  int64_t m_length = 0;
  float m_upperSum = 0.0f;
  float m_lowerSum = 0.0f;
  int32_t m_groups = 0;
  int16_t m_readings = 0;
  int16_t m_peak = 0;
  int16_t m_trough = 0;
  int16_t m_ticks = 0;
};

// Scales entries 1..32 of the recognition rows and the detection row about the
// centre line: levels above it by VolumeUpper, below it by -VolumeLower.
// Does nothing for the "DC Offset" method.
void ScaleTemplates(const TuningSettings& settings, Templates& templates);

}  // namespace tavlin
