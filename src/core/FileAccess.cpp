#include "core/FileAccess.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace tavlin {

Outcome CheckReadableFile(const std::string& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) {
    return Outcome::Fail(ec && ec != std::errc::no_such_file_or_directory
                             ? ec.message()
                             : std::string("No such file or directory"));
  }
  if (std::filesystem::is_directory(status)) return Outcome::Fail("it is a folder");
  if (!std::filesystem::is_regular_file(status)) return Outcome::Fail("it is not a regular file");
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return Outcome::Fail(errno != 0 ? std::strerror(errno) : "it cannot be opened");
  return Outcome::Ok();
}

std::string FileAccessErrorText(std::string_view fileName, std::string_view reason) {
  std::string text(kFileAccessError);
  text += "\r\n\r\n";
  std::string why(reason.empty() ? std::string_view("it cannot be read") : reason);
  if (fileName.empty()) {
    why[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(why[0])));
  } else {
    text += fileName;
    text += ": ";
  }
  text += why;
  if (text.back() != '.') text += '.';
  return text;
}

std::string FileAccessErrorText(const std::string& path) {
  const Outcome readable = CheckReadableFile(path);
  return FileAccessErrorText(std::filesystem::path(path).filename().string(),
                             readable ? std::string("it could not be read") : readable.Message());
}

}  // namespace tavlin
