#pragma once
// Moving records between the tape layer's RecordBuffer and the debug capture,
// and storing the capture as a FIAD: what the Debug window's "Store FIAD"
// leads to, at the end of a Debug conversion and from the Project menu.

#include "fiad/FiadList.h"

namespace tavlin {

class ConversionLog;
class Host;
struct DebugCapture;
struct TapeState;

// During a conversion with Debug, the moment record `record` is accepted
// (`good`) or given up: when it is not locked it takes that state and, with
// it, the bytes the tape layer read for it. A record is never "OK" over bytes
// that were not read, also when the recording ends before the file does.
void CaptureVerdict(DebugCapture& capture, const TapeState& tape, int record, bool good);

// At the end of a file converted with Debug: records 1..CapturedCount that
// are not locked take the bytes of the RecordBuffer.
void CaptureRecords(DebugCapture& capture, const TapeState& tape);

// Before the capture is stored as a FIAD: records 1..CapturedCount go back
// into the RecordBuffer, and the file's record count becomes CapturedCount.
void RestoreCapturedRecords(const DebugCapture& capture, TapeState& tape);

// Empties the capture (every record BAD, unlocked, zero, never seen) and says
// so in a message box.
void ClearDebugCapture(DebugCapture& capture, Host& host);

// The file's records are rebuilt from the capture (records 1..CapturedCount,
// as they were locked, imported or repaired) in the RecordBuffer and stored as
// a FIAD named as `name` says.
// Returns the slot it went into, or -1 when it was not stored.
int StoreCapture(const DebugCapture& capture, TapeState& tape, FiadList& list, ConversionLog& log,
                 Host& host, ConvertedName name);

}  // namespace tavlin
