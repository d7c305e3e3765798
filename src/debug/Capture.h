#pragma once
// Moving records between the tape layer's RecordBuffer and the debug capture.

namespace tavlin {

class Host;
struct Session;

// At the end of a file converted with Debug: records 1..CapturedCount that
// are not locked take the bytes of the RecordBuffer.
void CaptureRecords(Session& session);

// Before the capture is stored as a FIAD: records 1..CapturedCount go back
// into the RecordBuffer, and the file's record count becomes CapturedCount.
void RestoreCapturedRecords(Session& session);

// Empties the capture (every record BAD, unlocked, zero, never seen) and says
// so in a message box.
void ClearDebugCapture(Session& session, Host& host);

}  // namespace tavlin
