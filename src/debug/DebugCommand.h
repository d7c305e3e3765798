#pragma once
// Storing the debug capture as a FIAD: what the Debug window's "Store FIAD"
// leads to, at the end of a Debug conversion and from the Project menu.

namespace tavlin {

class Host;
struct Session;

// The file's records are rebuilt from the capture (records 1..CapturedCount,
// as they were locked, imported or repaired) and stored as a FIAD.
void StoreCapture(Session& session, Host& host);

// The Project menu's "Debug": the Debug window on the capture as it stands;
// "Store FIAD" then stores the capture.
void RunDebugCommand(Session& session, Host& host);

}  // namespace tavlin
