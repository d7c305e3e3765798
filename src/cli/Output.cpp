#include "Output.h"

#include <cerrno>
#include <cstring>

#include "core/AtomicFile.h"
#include "core/OutputTarget.h"

namespace tavlin::cli {

void Complain(const Command& command, const std::string& message, const Streams& io) {
  std::fprintf(io.m_err, "tavlin-cli %s: %s\n", std::string(command.m_name).c_str(),
               message.c_str());
}

bool CheckOutput(const Command& command, const std::string& path, const Options& options,
                 const Streams& io) {
  switch (CheckOutputTarget(path, options.m_overwrite, options.m_inputs)) {
    case OutputCheck::Ok:
      return true;
    case OutputCheck::IsInput:
      Complain(command, "'" + path + "' is an input; choose another output", io);
      return false;
    case OutputCheck::Exists:
      Complain(command, "'" + path + "' exists; give --overwrite to replace it", io);
      return false;
    case OutputCheck::IsFolder:
      Complain(command, "'" + path + "' is a folder", io);
      return false;
  }
  return false;
}

bool WriteOutput(const Command& command, const std::string& path,
                 std::span<const uint8_t> bytes, const Streams& io) {
  if (const Outcome written = WriteFileAtomically(path, bytes); !written) {
    Complain(command, written.Message(), io);
    return false;
  }
  return true;
}

bool WriteOutput(const Command& command, const std::string& path, const std::string& text,
                 const Streams& io) {
  return WriteOutput(
      command, path,
      std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), io);
}

bool FinishStandardOutput(const Command& command, const Streams& io) {
  errno = 0;
  const bool flushed = std::fflush(io.m_out) == 0;
  if (flushed && std::ferror(io.m_out) == 0) return true;
  const int error = errno;
  Complain(command,
           std::string("cannot write to standard output") +
               (error != 0 ? std::string(": ") + std::strerror(error) : std::string()),
           io);
  return false;
}

}  // namespace tavlin::cli
