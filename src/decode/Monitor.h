#pragma once
// The Monitor's trace, drawn into the Session's off-screen picture: one column
// per sample, the centre line, the level marks, and a red line at every bit.
// Also the Status window's file-size text.

#include <cstdint>
#include <string>

namespace tavlin {

struct Session;

// The Monitor window has just opened: the trace starts again at (1, 128).
void MonitorOpened(Session& session);
// Every file search: the area of the trace is filled with black.
void MonitorClear(Session& session);
// One sample, after DecodeSample, while the Monitor is open.
void MonitorDrawSample(Session& session);
// A bit was recognised, while the Monitor is open.
void MonitorBitMarker(Session& session);

// The Status window's "File Size": bytes / 1024 rounded half up, then "Kb".
std::string StatusFileSizeText(int64_t length);

}  // namespace tavlin
