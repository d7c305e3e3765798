#include "Cli.h"

#include <array>
#include <functional>

#include "Commands.h"

namespace tavlin::cli {

namespace {

using CommandGetter = const Command& (*)();

// Every command of the tool, in the order --help lists them.
constexpr auto kCommands = std::to_array<CommandGetter>(
    {&DecodeCommand, &EncodeCommand, &InfoCommand, &ListCommand, &DumpCommand});

void PrintToolHelp(std::FILE* to) {
  std::fprintf(to,
               "usage: tavlin-cli COMMAND [ARGS...]\n"
               "\n"
               "Converts TI-99/4A cassette recordings and FIAD files.\n"
               "\n"
               "Commands:\n");
  for (CommandGetter get : kCommands) {
    const Command& command = get();
    std::fprintf(to, "  %-8s %s\n", command.m_name, command.m_summary);
  }
  std::fprintf(to, "\n'tavlin-cli COMMAND --help' describes a command.\n");
}

}  // namespace

bool WantsHelp(const Args& args) {
  for (const std::string& arg : args) {
    if (arg == "--help" || arg == "-h") return true;
  }
  return false;
}

int UsageError(const Command& command, const std::string& message, const Streams& io) {
  std::fprintf(io.m_err, "tavlin-cli %s: %s\n\n%s", command.m_name, message.c_str(),
               command.m_usage);
  return kExitUsage;
}

int RunCli(const std::vector<std::string>& args, const Streams& io) {
  if (args.empty()) {
    PrintToolHelp(io.m_err);
    return kExitUsage;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    PrintToolHelp(io.m_out);
    return kExitOk;
  }
  for (CommandGetter get : kCommands) {
    const Command& command = get();
    if (args[0] == command.m_name) {
      Args rest(args.begin() + 1, args.end());
      if (WantsHelp(rest)) {
        std::fputs(command.m_usage, io.m_out);
        return kExitOk;
      }
      return command.m_run(rest, io);
    }
  }
  std::fprintf(io.m_err, "tavlin-cli: unknown command '%s'\n\n", args[0].c_str());
  PrintToolHelp(io.m_err);
  return kExitUsage;
}

}  // namespace tavlin::cli
