#pragma once
// The one way a benchmark measures memory: the high-water mark of resident
// memory of its process's address space (VmHWM). That is the benchmark's own
// peak only because the harness (BenchMain.cpp) runs every benchmark whose
// name holds "PeakMemory" in a process of its own, started afresh by exec; a
// benchmark that reports a peak is named so. getrusage's ru_maxrss would not
// do: it keeps the largest peak of the process before an exec, and so of the
// harness that ran the other benchmarks.

#include <cstdio>
#include <cstring>

namespace tavlin::bench {

inline constexpr double kMegabyte = 1024.0 * 1024.0;

// The process's peak resident memory so far, in MB; 0 when it cannot be read.
inline double PeakResidentMB() {
  double kb = 0;
  if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr) {
      if (std::strncmp(line, "VmHWM:", 6) == 0 && std::sscanf(line + 6, "%lf", &kb) != 1) kb = 0;
    }
    std::fclose(status);
  }
  return kb * 1024.0 / kMegabyte;
}

}  // namespace tavlin::bench
