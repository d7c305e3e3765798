#pragma once
// tavlin-cli: the command-line face of the core, for scripts and batch work.
// Each command is one entry of a table; the commands run in-process so the
// tests call them directly.

#include <cstdio>
#include <string>
#include <vector>

namespace tavlin::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the work ran but did not succeed (a bad record, ...)
inline constexpr int kExitUsage = 2;   // bad usage, or an unreadable or unaccepted file

struct Streams {
  std::FILE* m_out = stdout;
  std::FILE* m_err = stderr;
};

using Args = std::vector<std::string>;  // the command's arguments, without its name

struct Command {
  const char* m_name;
  const char* m_summary;  // one line for the tool's --help
  const char* m_usage;    // the command's --help text
  int (*m_run)(const Args& args, const Streams& io);
};

// Runs `tavlin-cli ARGS...` (argv[0] excluded) and returns the exit status.
int RunCli(const std::vector<std::string>& args, const Streams& io);

// Helpers shared by the commands.
bool WantsHelp(const Args& args);
int UsageError(const Command& command, const std::string& message, const Streams& io);

}  // namespace tavlin::cli
