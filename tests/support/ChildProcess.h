#pragma once
// A program run in a process of its own, for the tests and benchmarks that
// must see the whole of it: what it (and the libraries beneath it) write on
// standard error, how it exits, and the CPU time and peak memory that were
// its own.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace tavlin::test {

struct ChildRun {
  bool m_exited = false;  // it ran and exited (rather than being killed)
  int m_status = -1;      // its exit status
  std::string m_err;      // its standard error, when a file was given for it
  double m_cpuSeconds = 0;
  double m_peakBytes = 0;
};

// Runs `args` (the program first), its standard output to /dev/null and its
// standard error to `errFile` (or /dev/null). `environment` entries
// ("NAME=value") replace those of this process of the same name.
inline ChildRun RunChild(std::vector<std::string> args, const std::string& errFile = {},
                         const std::vector<std::string>& environment = {}) {
  ChildRun run;
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = environment;
  for (char** e = environ; *e != nullptr; ++e) {
    bool replaced = false;
    for (const std::string& given : environment) {
      const size_t name = given.find('=') + 1;
      replaced = replaced || std::strncmp(*e, given.c_str(), name) == 0;
    }
    if (!replaced) env.emplace_back(*e);
  }
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errFile.empty() ? "/dev/null" : errFile.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  if (spawned != 0 || wait4(child, &status, 0, &usage) != child) return run;
  run.m_exited = WIFEXITED(status);
  run.m_status = run.m_exited ? WEXITSTATUS(status) : -1;
  const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  run.m_cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  run.m_peakBytes = static_cast<double>(usage.ru_maxrss) * 1024.0;
  if (!errFile.empty()) {
    std::ifstream in(errFile, std::ios::binary);
    run.m_err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return run;
}

}  // namespace tavlin::test
