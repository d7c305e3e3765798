#pragma once
// Program text as the input of a command: what tokenize writes, and what
// encode records when it is given a text instead of a FIAD.

#include <string>

#include "Cli.h"

namespace tavlin {
struct Session;
}

namespace tavlin::cli {

// The encode command's input when it is program text (a name ending in .txt
// or .bas): tokenised and stored in the session's list. The slot, or -1 after
// saying why; a program that needs more records than a tape file holds is
// refused with the tape's limit.
int LoadProgramTextInput(const Command& command, Session& session, const std::string& path,
                         const Streams& io);

}  // namespace tavlin::cli
