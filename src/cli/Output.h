#pragma once
// How every command writes its results: never over one of its inputs, never
// over an existing file unless --overwrite was given, each file whole or not
// at all, and standard output checked for write errors at the end.

#include <cstdint>
#include <span>
#include <string>

#include "Cli.h"

namespace tavlin::cli {

// False (after saying why) when `path` may not be written: it is one of the
// inputs, a folder, or an existing file and --overwrite was not given.
bool CheckOutput(const Command& command, const std::string& path, const Options& options,
                 const Streams& io);

// Writes the bytes to `path` (a device or FIFO in place); false after saying why.
bool WriteOutput(const Command& command, const std::string& path,
                 std::span<const uint8_t> bytes, const Streams& io);
bool WriteOutput(const Command& command, const std::string& path, const std::string& text,
                 const Streams& io);

// Flushes standard output; false after saying why when anything written to it
// was lost (a full disk, a closed pipe).
bool FinishStandardOutput(const Command& command, const Streams& io);

// "tavlin-cli NAME: " and the message, on standard error.
void Complain(const Command& command, const std::string& message, const Streams& io);

}  // namespace tavlin::cli
