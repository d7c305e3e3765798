#pragma once
// Recover's report for scripts: what `tavlin-cli recover --report` writes,
// and what any other command that reads tapes with Recover can write, as
// JSON (nlohmann-json), valid whatever the file names hold.

#include <span>
#include <string>
#include <vector>

#include "session/RecoverCommand.h"

namespace tavlin {

// One entry of the report: a recording read (or several fused), or one that
// could not be.
struct RecoverReportEntry {
  std::string m_path;   // the recording (the first of several fused)
  std::string m_error;  // it could not be read or written; the rest is then empty
  RecoverResult m_result;
  std::vector<std::string> m_fiads;  // the FIAD file of each file found ("" not written)
};

// {"inputs":[{"path":...,"files":[{"name":...,"fiad":...,"records":[...]}],
// "damage":...}]}, fused entries with their "captures" and each record's
// "from"; see `tavlin-cli recover --help`.
std::string RecoverReportJson(std::span<const RecoverReportEntry> entries);

}  // namespace tavlin
