#pragma once
// Runs tavlin-cli in-process with its output captured, for the command tests.

#include <cstdio>
#include <string>
#include <vector>

#include "Cli.h"

namespace tavlin::test {

struct ToolRun {
  int m_status = -1;
  std::string m_out;
  std::string m_err;
};

inline std::string DrainStream(std::FILE* file) {
  std::rewind(file);
  std::string text;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
  std::fclose(file);
  return text;
}

// `tavlin-cli ARGS...` with stdout and stderr caught in memory.
inline ToolRun RunTool(const std::vector<std::string>& args) {
  cli::Streams io{std::tmpfile(), std::tmpfile()};
  ToolRun run;
  run.m_status = cli::RunCli(args, io);
  run.m_out = DrainStream(io.m_out);
  run.m_err = DrainStream(io.m_err);
  return run;
}

}  // namespace tavlin::test
