// tavlin-cli: Tavlin's command-line face for scripts and batch work.
#include <csignal>
#include <string>
#include <vector>

#include "Cli.h"

int main(int argc, char** argv) {
  // A reader that goes away (`tavlin-cli decode ... | head`) must not end the
  // command before its files are written: a write to the closed pipe fails
  // instead, and the command says so at its end and exits 1.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv + 1, argv + argc);
  return tavlin::cli::RunCli(args, tavlin::cli::Streams{});
}
