#include "core/OutputTarget.h"

#include <filesystem>

namespace tavlin {

OutputCheck CheckOutputTarget(const std::string& path, bool replace,
                              std::span<const std::string> inputs) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);  // through links
  if (ec || !fs::exists(status)) return OutputCheck::Ok;
  for (const std::string& input : inputs) {
    std::error_code same;
    if (fs::equivalent(path, input, same)) return OutputCheck::IsInput;
  }
  if (fs::is_directory(status)) return OutputCheck::IsFolder;
  if (fs::is_regular_file(status) && !replace) return OutputCheck::Exists;
  return OutputCheck::Ok;
}

}  // namespace tavlin
