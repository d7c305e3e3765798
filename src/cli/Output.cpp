#include "Output.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "core/OutputTarget.h"

namespace tavlin::cli {

namespace {

std::string ExistsText(const std::string& path) {
  return "'" + path + "' exists; give --overwrite to replace it";
}

std::string CannotWriteText(const std::string& path, int error) {
  return "cannot write '" + path + "': " + std::strerror(error);
}

// The command's own stream that `path` names, if it names one.
std::FILE* OwnStream(const std::string& path, const Streams& io) {
  if (IsStandardOutput(path)) return io.m_out;
  if (StreamDescriptor(path) == 2) return io.m_err;
  return nullptr;
}

}  // namespace

std::string Printable(const std::string& text) {
  std::string shown;
  for (char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (code >= 32 && code <= 126) {
      shown.push_back(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", code);
      shown += escaped;
    }
  }
  return shown;
}

void Complain(const Command& command, const std::string& message, const Streams& io) {
  std::fprintf(io.m_err, "tavlin-cli %s: %s\n", std::string(command.m_name).c_str(),
               message.c_str());
}

void ComplainLines(const Command& command, const std::string& lead, std::string_view text,
                   const Streams& io) {
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.empty()) Complain(command, lead + std::string(line), io);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
}

bool IsStandardOutput(const std::string& path) {
  return path == "-" || StreamDescriptor(path) == 1;
}

bool CheckOutput(const Command& command, const std::string& path, const Options& options,
                 const Streams& io) {
  if (OwnStream(path, io) != nullptr) return true;
  const OutputVerdict verdict = CheckOutputTarget(path, options.m_overwrite, options.m_inputs);
  switch (verdict.m_check) {
    case OutputCheck::Ok:
      return true;
    case OutputCheck::IsInput:
      Complain(command, "'" + path + "' is an input; choose another output", io);
      return false;
    case OutputCheck::Exists:
      Complain(command, ExistsText(path), io);
      return false;
    case OutputCheck::IsFolder:
      Complain(command, "'" + path + "' is a folder", io);
      return false;
    case OutputCheck::Unreachable:
      Complain(command, CannotWriteText(path, verdict.m_error.value()), io);
      return false;
  }
  return false;
}

bool PrepareFolder(const Command& command, const std::string& folder, const Streams& io) {
  std::error_code made;
  if (OwnStream(folder, io) == nullptr) std::filesystem::create_directories(folder, made);
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0) {
    // Why it could not be made says more than that it is not there.
    Complain(command, CannotWriteText(folder, made ? made.value() : errno), io);
    return false;
  }
  if (!S_ISDIR(status.st_mode)) {
    Complain(command, "'" + folder + "' is not a folder", io);
    return false;
  }
  if (::access(folder.c_str(), W_OK | X_OK) != 0) {
    Complain(command, CannotWriteText(folder, errno), io);
    return false;
  }
  return true;
}

int OutputFile::Open(const std::string& path) {
  m_path = path;
  m_stream = OwnStream(path, m_io);
  if (m_stream != nullptr) return kExitOk;
  const Outcome opened = m_file.Open(
      path, m_options.m_overwrite ? AtomicFile::Existing::Replace : AtomicFile::Existing::Keep);
  return opened ? kExitOk : Refused(opened);
}

int OutputFile::Refused(const Outcome& failed) {
  // A file that is to be kept stands there (maybe put there by another run).
  if (m_file.Error() == EEXIST) {
    Complain(m_command, ExistsText(m_path), m_io);
    return kExitUsage;
  }
  Complain(m_command, failed.Message(), m_io);
  return kExitFailed;
}

void OutputFile::Write(std::span<const uint8_t> bytes) {
  if (m_stream != nullptr) {
    std::fwrite(bytes.data(), 1, bytes.size(), m_stream);
  } else {
    m_file.Write(bytes);
  }
}

int OutputFile::Commit() {
  if (m_stream != nullptr) {
    const bool out = m_stream == m_io.m_out;
    if (!out)
      return std::fflush(m_stream) == 0 && std::ferror(m_stream) == 0 ? kExitOk : kExitFailed;
    return FinishStandardOutput(m_command, m_io) ? kExitOk : kExitFailed;
  }
  const Outcome committed = m_file.Commit();
  return committed ? kExitOk : Refused(committed);
}

bool OutputFile::IsTerminal() const {
  if (m_stream != nullptr) return ::isatty(::fileno(m_stream)) != 0;
  return m_file.IsTerminal();
}

int WriteOutput(const Command& command, const std::string& path, std::span<const uint8_t> bytes,
                const Options& options, const Streams& io) {
  OutputFile file(command, options, io);
  if (const int opened = file.Open(path); opened != kExitOk) return opened;
  file.Write(bytes);
  return file.Commit();
}

int WriteOutput(const Command& command, const std::string& path, std::string_view text,
                const Options& options, const Streams& io) {
  return WriteOutput(command, path,
                     std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), options,
                     io);
}

int WriteOutput(const Command& command, const std::string& path, ByteSource& bytes,
                const Options& options, const Streams& io) {
  OutputFile file(command, options, io);
  if (const int opened = file.Open(path); opened != kExitOk) return opened;
  std::vector<uint8_t> piece(static_cast<size_t>(std::min<int64_t>(bytes.Length(), 1 << 16)));
  for (int64_t at = 0; at < bytes.Length();) {
    const auto count = static_cast<size_t>(std::min<int64_t>(bytes.Length() - at, piece.size()));
    const std::span<uint8_t> part = std::span<uint8_t>(piece).first(count);
    // A source that cannot be read leaves the target as it was.
    if (const Outcome read = bytes.ReadAt(at, part); !read) {
      Complain(command, "cannot write '" + path + "': " + read.Message(), io);
      return kExitFailed;
    }
    file.Write(part);
    at += static_cast<int64_t>(count);
  }
  return file.Commit();
}

bool FinishStandardOutput(std::string_view who, const Streams& io) {
  errno = 0;
  const bool flushed = std::fflush(io.m_out) == 0;
  if (flushed && std::ferror(io.m_out) == 0) return true;
  const int error = errno;
  std::fprintf(io.m_err, "%.*s: cannot write to standard output%s%s\n",
               static_cast<int>(who.size()), who.data(), error != 0 ? ": " : "",
               error != 0 ? std::strerror(error) : "");
  return false;
}

bool FinishStandardOutput(const Command& command, const Streams& io) {
  return FinishStandardOutput("tavlin-cli " + std::string(command.m_name), io);
}

}  // namespace tavlin::cli
