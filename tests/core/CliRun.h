#pragma once
// Runs tavlin-cli in-process with its output captured, for the command tests,
// or the built program with its standard output where a test puts it.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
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

// How the built program ended.
struct ProgramRun {
  bool m_exited = false;  // by exit(), not by a signal
  int m_status = -1;      // its exit status, or the signal that ended it
  std::string m_err;
};

// The built tavlin-cli with ARGS, its standard output on descriptor `out`
// (a pipe, a file, a pipe whose reader is gone), signals as a shell leaves them.
inline ProgramRun RunProgram(const std::vector<std::string>& args, int out) {
  std::FILE* err = std::tmpfile();
  const pid_t child = ::fork();
  if (child == 0) {
    std::signal(SIGPIPE, SIG_DFL);
    ::dup2(out, 1);
    ::dup2(::fileno(err), 2);
    std::vector<char*> argv = {const_cast<char*>(TAVLIN_CLI_PATH)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(TAVLIN_CLI_PATH, argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ProgramRun run;
  run.m_exited = WIFEXITED(status);
  run.m_status = run.m_exited ? WEXITSTATUS(status) : WTERMSIG(status);
  run.m_err = DrainStream(err);
  return run;
}

}  // namespace tavlin::test
