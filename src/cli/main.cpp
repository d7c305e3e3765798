// tavlin-cli: Tavlin's command-line face for scripts and batch work.
#include <string>
#include <vector>

#include "Cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return tavlin::cli::RunCli(args, tavlin::cli::Streams{});
}
