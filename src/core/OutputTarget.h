#pragma once
// What may be written where: a command never writes over one of its own
// inputs, and replaces an existing file only when the user said so. A device
// or a FIFO is no file to lose (it is written in place), so it always passes;
// so does a name of one of the process's own streams (/dev/stdout,
// /dev/stderr, /dev/fd/N), which is written where that stream goes.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace tavlin {

enum class OutputCheck {
  Ok,
  IsInput,      // the target is one of the inputs (also through a link)
  Exists,       // a regular file stands there and replacing was not asked for
  IsFolder,     // a folder stands there
  Unreachable,  // the name cannot be looked up (a loop of links, a folder that cannot be searched,
                // a name too long): nothing can be written there
};

struct OutputVerdict {
  OutputCheck m_check = OutputCheck::Ok;
  std::error_code m_error;  // why, for Unreachable
};

OutputVerdict CheckOutputTarget(const std::string& path, bool replace,
                                std::span<const std::string> inputs);

// The descriptor that a name of one of the process's own streams stands for:
// /dev/stdout (1), /dev/stderr (2), /dev/fd/N and /proc/self/fd/N (N). Such a
// stream is written where it goes, whatever it is (a terminal, a pipe, a file
// the shell opened, at the shell's offset): it is never replaced by a new
// file, and nothing is added to its name.
std::optional<int> StreamDescriptor(std::string_view path);

// Whether two names stand for the same file, also when neither exists yet
// (`out/TAPE1.FIAD` and `out/../out/TAPE1.FIAD`).
bool SameFile(const std::string& a, const std::string& b);

}  // namespace tavlin
