#pragma once
// What a conversion run needs beyond the decoder: the loaded recording, the
// flags the tape layer and the windows share, and the Monitor's trace.

#include <cstdint>
#include <string>

#include "core/Image.h"

namespace tavlin {

inline constexpr int kPollInterval = 701;  // samples between two polls of the window

using MonitorImage = FixedImage<320, 256>;

struct RunState {
  std::string m_wavPath;         // the recording the next run reads (set by Open)
  bool m_gatherDebug = false;    // the Debug box as it was when the run started
  bool m_runEndRequest = false;  // the tape layer asks the run to end after this sample
  bool m_statusOpen = false;
  bool m_monitorOpen = false;
  int16_t m_pollCounter = 0;
  // The Monitor's columns: the current one and the previous point of the trace.
  int16_t m_monitorX = 0;
  int16_t m_monitorPrevX = 0;
  int16_t m_monitorPrevY = 128;
  // Limits worked out from the volume levels at every file search.
  int32_t m_signalUpper = 168;  // the signal search counts samples above this
  int32_t m_signalLower = 99;   // ... and below this
  int32_t m_tailLimit = 81;     // a tail score below this closes a cell
  int32_t m_quietCellEnd = 0;   // up to this cell position no boundary test can fire
  // What the last run did, for callers that report it (the command line).
  int32_t m_filesFinished = 0;  // tape files read to their last record
  int32_t m_failedRecords = 0;  // records whose two copies both failed
};

}  // namespace tavlin
