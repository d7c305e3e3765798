#pragma once
// How every command writes its results: never over one of its inputs, never
// over an existing file unless --overwrite was given (also when another run
// puts the same name in place meanwhile), each file whole or not at all, and
// standard output checked for write errors at the end. "-", /dev/stdout,
// /dev/stderr and /dev/fd/N name the command's own streams and are written
// where they go (a terminal, a pipe, a file the shell opened).

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "Cli.h"
#include "core/AtomicFile.h"
#include "core/ByteSource.h"

namespace tavlin::cli {

// False (after saying why) when `path` may not be written: it is one of the
// inputs, a folder, an existing file and --overwrite was not given, or a name
// that cannot be looked up (a loop of links).
bool CheckOutput(const Command& command, const std::string& path, const Options& options,
                 const Streams& io);

// Makes `folder` (and the folders above it) and checks that files can be put
// in it; false after saying why.
bool PrepareFolder(const Command& command, const std::string& folder, const Streams& io);

// True when `path` names the command's standard output ("-", /dev/stdout, /dev/fd/1).
bool IsStandardOutput(const std::string& path);

// One output file of a command, written piece by piece.
class OutputFile {
 public:
  OutputFile(const Command& command, const Options& options, const Streams& io)
      : m_command(command), m_options(options), m_io(io) {}

  // kExitOk; after saying why, kExitUsage when a file that is to be kept
  // stands there, kExitFailed when it cannot be written.
  int Open(const std::string& path);
  void Write(std::span<const uint8_t> bytes);
  // Puts the file in place. The exit status: kExitOk, kExitUsage after "exists"
  // (another writer put the name in place meanwhile), kExitFailed otherwise.
  int Commit();
  // The output is a terminal: text for it must not carry control bytes.
  bool IsTerminal() const;

 private:
  int Refused(const Outcome& failed);  // says why; the exit status

  const Command& m_command;
  const Options& m_options;
  const Streams& m_io;
  std::string m_path;
  std::FILE* m_stream = nullptr;  // one of the command's own streams
  AtomicFile m_file;
};

// Writes the bytes to `path` as OutputFile does; the exit status.
int WriteOutput(const Command& command, const std::string& path, std::span<const uint8_t> bytes,
                const Options& options, const Streams& io);
int WriteOutput(const Command& command, const std::string& path, std::string_view text,
                const Options& options, const Streams& io);
// The same, read piece by piece from a byte source (a tape image).
int WriteOutput(const Command& command, const std::string& path, ByteSource& bytes,
                const Options& options, const Streams& io);

// Flushes standard output; false after saying why when anything written to it
// was lost (a full disk, a closed pipe). `who` starts the message.
bool FinishStandardOutput(std::string_view who, const Streams& io);
bool FinishStandardOutput(const Command& command, const Streams& io);

// A TI name or a reason may hold bytes a terminal would act on (the byte 7 of
// a TIFILES header, a damaged disk's names): those are shown as \xNN.
std::string Printable(const std::string& text);

// "tavlin-cli NAME: " and the message, on standard error.
void Complain(const Command& command, const std::string& message, const Streams& io);

// Complain for each line of `text` (lines ended by CR LF or LF; empty ones
// left out), each after `lead`.
void ComplainLines(const Command& command, const std::string& lead, std::string_view text,
                   const Streams& io);

}  // namespace tavlin::cli
