#pragma once
// The FIAD file a command works on (encode, list, dump, play), tested by the
// same Open test as the window's File > Open and stored as Open stores it: a
// FIAD file, a disk image of one file, or program text tokenised into a FIAD.

#include <string>

#include "Cli.h"

namespace tavlin {
struct Session;
}

namespace tavlin::cli {

// Stores the FIAD at `path` in the session; its slot, or -1 after saying why
// the file is unreadable or not a FIAD. What else the file gave (a program
// text's warnings) is said on standard error.
int LoadFiadInput(const Command& command, Session& session, const std::string& path,
                  const Streams& io);

}  // namespace tavlin::cli
