#include "core/OutputTarget.h"

#include <cerrno>
#include <charconv>
#include <filesystem>

#include <sys/stat.h>

namespace tavlin {

namespace fs = std::filesystem;

OutputVerdict CheckOutputTarget(const std::string& path, bool replace,
                                std::span<const std::string> inputs) {
  if (StreamDescriptor(path)) return {};
  struct stat target {};
  if (::stat(path.c_str(), &target) != 0) {  // through links
    // Nothing there yet (or a link to a name still to be created): it will
    // be created. Any other failure means no file can be put there.
    if (errno == ENOENT) return {};
    return {OutputCheck::Unreachable, std::error_code(errno, std::generic_category())};
  }
  for (const std::string& input : inputs) {
    std::error_code same;
    if (fs::equivalent(path, input, same)) return {OutputCheck::IsInput, {}};
  }
  if (S_ISDIR(target.st_mode)) return {OutputCheck::IsFolder, {}};
  if (S_ISREG(target.st_mode) && !replace) return {OutputCheck::Exists, {}};
  return {};
}

std::optional<int> StreamDescriptor(std::string_view path) {
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  for (const std::string_view folder :
       {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/")}) {
    if (!path.starts_with(folder)) continue;
    const std::string_view number = path.substr(folder.size());
    int fd = -1;
    const char* end = number.data() + number.size();
    const auto [rest, error] = std::from_chars(number.data(), end, fd);
    if (error == std::errc() && rest == end && !number.empty() && fd >= 0) return fd;
  }
  return std::nullopt;
}

bool SameFile(const std::string& a, const std::string& b) {
  std::error_code ec;
  if (fs::equivalent(a, b, ec)) return true;
  // Not both there yet: the names as they would be resolved.
  std::error_code ea;
  std::error_code eb;
  const fs::path fullA = fs::weakly_canonical(fs::absolute(a, ea), ea);
  const fs::path fullB = fs::weakly_canonical(fs::absolute(b, eb), eb);
  return !ea && !eb && fullA == fullB;
}

}  // namespace tavlin
