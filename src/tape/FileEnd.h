#pragma once
// The end of a tape file: the summary in the log, the store of the decoded
// records (as a FIAD at once, or through the Debug workbench), and the search
// for the next file on the same recording.

namespace tavlin {

struct RunContext;

// Called when the last record of the file has been accepted or given up.
void FinishFile(RunContext& context);

// Without Debug the file becomes a FIAD at once; with Debug its records go to
// the capture and the Debug window decides.
void StoreDecodedFile(RunContext& context);

}  // namespace tavlin
