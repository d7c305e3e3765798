#pragma once
// Project > Recover and `tavlin-cli recover`: a recording read by the Recover
// decoder at its own rate, and every file found on it stored in the FIAD list
// the way Start stores its files (TAPE1, TAPE2, ...), so View, Save As and
// Save All work on them unchanged. The report says how each record was read.

#include <string>
#include <vector>

#include "audio/AudioFile.h"
#include "core/Outcome.h"
#include "recover/RecoverTypes.h"

namespace tavlin {

class Host;
struct Session;

inline constexpr std::string_view kRecoverTitle = "Tavlin - Recover";

struct RecoverResult {
  Outcome m_outcome;  // the recording could not be read (nothing stored)
  RecoveredTape m_tape;
  // For each file found: the FIAD it was stored as ("" when the list was full
  // or a name question was cancelled).
  std::vector<std::string> m_names;

  // Every record of every file was read; false also when no file was found.
  bool AllGood() const;
};

// Reads the recording at `path` with Recover (through `channel` of it) and
// stores each file found in the session's FIAD list, with the progress in a
// window that can cancel (a cancelled read stores what it found).
RecoverResult RecoverRecording(Session& session, Host& host, const std::string& path,
                             ChannelChoice channel);

// The report, as the log shows it: a line per file, then a line per record
// that was not read cleanly from copy A (its position, and "copy B", "A+B",
// "repaired n bits" or "BAD"). Lines end with CR LF.
std::string RecoverReport(const RecoverResult& result, std::string_view fileName);

// How a record was read, in the report's words.
std::string_view RecordStatusText(RecordStatus status);

}  // namespace tavlin
