#pragma once
// The recording a command works on (decode, convert): tested as File > Open
// tests it, and a recording of another format converted into the 8-bit tape
// image, with the progress bar on a terminal.

#include <string>

#include "Cli.h"
#include "session/OpenCommand.h"

namespace tavlin::cli {

class ConsoleHost;

struct RecordingInput {
  OpenResult m_opened;
  ConvertedRecording m_converted;  // empty image for a recording read as it is
};

// False after saying why the file is no recording Tavlin can read (exit 2).
// With `alwaysConvert` a recording of the native format is converted too.
bool LoadRecording(const Command& command, const std::string& path, const Options& options,
                   ConsoleHost& host, const Streams& io, RecordingInput& input,
                   bool alwaysConvert = false);

}  // namespace tavlin::cli
