#pragma once
// What `list` and `dump` share: their arguments and reading the FIAD file into
// a session slot the way the Open command does.

#include <string>

#include "Cli.h"

namespace tavlin {
struct Session;
}

namespace tavlin::cli {

struct ListArgs {
  std::string m_fiadPath;
  std::string m_outPath;  // empty: standard output
  bool m_showRecords = false;
};

// Parses FIAD [--show-records] [-o OUT]; --show-records only when allowed.
// Returns false after printing a usage error (exit status in `status`).
bool ParseListArgs(const Command& command, const Args& args, bool allowShowRecords,
                   const Streams& io, ListArgs& parsed, int& status);

// Reads the FIAD file into the first slot of `session`. Returns the slot, or
// -1 after printing why the file is unreadable or not accepted.
int LoadFiad(Session& session, const Command& command, const std::string& path, const Streams& io);

// Writes the bytes to the output file (through AtomicFile) or to standard
// output; returns the exit status.
int WriteListingOutput(const Command& command, const std::string& text, const std::string& outPath,
                       const Streams& io);

}  // namespace tavlin::cli
