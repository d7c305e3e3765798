// Arguments, input and output of `list` and `dump`.

#include "ListInput.h"

#include <filesystem>
#include <fstream>
#include <span>
#include <vector>

#include "core/AtomicFile.h"
#include "core/Host.h"
#include "core/Session.h"
#include "fiad/FiadFile.h"

namespace tavlin::cli {

bool ParseListArgs(const Command& command, const Args& args, bool allowShowRecords,
                   const Streams& io, ListArgs& parsed, int& status) {
  for (size_t k = 0; k < args.size(); ++k) {
    const std::string& arg = args[k];
    if (arg == "--show-records" && allowShowRecords) {
      parsed.m_showRecords = true;
    } else if (arg == "-o" || arg == "--output") {
      if (k + 1 >= args.size()) {
        status = UsageError(command, "-o needs a file name", io);
        return false;
      }
      parsed.m_outPath = args[++k];
    } else if (arg.size() > 1 && arg[0] == '-') {
      status = UsageError(command, "unknown option '" + arg + "'", io);
      return false;
    } else if (parsed.m_fiadPath.empty()) {
      parsed.m_fiadPath = arg;
    } else {
      status = UsageError(command, "only one FIAD file, please", io);
      return false;
    }
  }
  if (parsed.m_fiadPath.empty()) {
    status = UsageError(command, "which FIAD file?", io);
    return false;
  }
  return true;
}

int LoadFiad(Session& session, const Command& command, const std::string& path, const Streams& io) {
  std::ifstream file(path, std::ios::binary);
  std::error_code error;
  if (!file || std::filesystem::is_directory(path, error)) {
    std::fprintf(io.m_err, "tavlin-cli %s: cannot read '%s'\n", command.m_name, path.c_str());
    return -1;
  }
  // A FIAD file is shorter than 16384 bytes; reading one byte more is enough
  // to reject a longer file.
  std::vector<uint8_t> bytes(kFiadMaxLength + 1);
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<size_t>(file.gcount()));
  if (file.bad()) {
    std::fprintf(io.m_err, "tavlin-cli %s: cannot read '%s'\n", command.m_name, path.c_str());
    return -1;
  }
  const std::string fileName = std::filesystem::path(path).filename().string();
  const FiadReadResult read = ReadFiadFile(session.m_fiads, bytes, LeadText(bytes), fileName);
  if (!read.m_accepted) {
    std::fprintf(io.m_err,
                 "tavlin-cli %s: '%s' is not a FIAD file: it needs a valid 128-byte header "
                 "or a valid TIFILES header, and 129 to 16383 bytes\n",
                 command.m_name, path.c_str());
    return -1;
  }
  Host quiet;
  return AddWorkSlotToList(session, quiet, read.m_recordCount);
}

int WriteListingOutput(const Command& command, const std::string& text, const std::string& outPath,
                       const Streams& io) {
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  if (outPath.empty()) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), io.m_out) != bytes.size() ||
        std::fflush(io.m_out) != 0) {
      std::fprintf(io.m_err, "tavlin-cli %s: cannot write the output\n", command.m_name);
      return kExitFailed;
    }
    return kExitOk;
  }
  if (const Outcome written = WriteFileAtomically(outPath, bytes); !written) {
    std::fprintf(io.m_err, "tavlin-cli %s: %s\n", command.m_name, written.Message().c_str());
    return kExitFailed;
  }
  return kExitOk;
}

}  // namespace tavlin::cli
