// What every descriptor shares: the file as it is probed, and the words for
// a confidence.
#include "formats/Format.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "core/FileAccess.h"

namespace tavlin {

std::string_view ConfidenceName(Confidence confidence) {
  switch (confidence) {
    case Confidence::None:
      return "none";
    case Confidence::Extension:
      return "extension";
    case Confidence::Size:
      return "size";
    case Confidence::Structure:
      return "structure";
    case Confidence::Signature:
      return "signature";
  }
  return "none";
}

bool HasExtensionOf(const FormatDescriptor& format, std::string_view fileName) {
  std::string extension = std::filesystem::path(fileName).extension().string();
  if (extension.size() < 2) return false;
  extension.erase(0, 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::string_view list = format.m_extensions;
  while (!list.empty()) {
    const size_t blank = list.find(' ');
    if (list.substr(0, blank) == extension) return true;
    if (blank == std::string_view::npos) break;
    list.remove_prefix(blank + 1);
  }
  return false;
}

FileProbe::FileProbe() = default;
FileProbe::~FileProbe() = default;

Outcome FileProbe::Open(const std::string& path) {
  m_path = path;
  m_fileName = std::filesystem::path(path).filename().string();
  if (const Outcome readable = CheckReadableFile(path); !readable) return readable;
  if (Outcome opened = FileByteSource::Open(path, m_file); !opened) return opened;
  m_length = m_file->Length();
  m_head.resize(static_cast<size_t>(std::min(m_length, kHeadBytes)));
  if (!ReadAt(0, m_head)) return Outcome::Fail("it could not be read");
  return Outcome::Ok();
}

Outcome FileProbe::Read(int64_t offset, std::span<uint8_t> out, size_t& read) {
  read = 0;
  if (!m_file || offset < 0 || offset + static_cast<int64_t>(out.size()) > m_length) {
    return Outcome::Fail("a read outside the file");
  }
  const Outcome done = m_file->Read(offset, out, read);
  if (!done) m_readFailed = true;
  return done;
}

bool FileProbe::ReadAll(std::vector<uint8_t>& bytes) {
  bytes.resize(static_cast<size_t>(m_length));
  if (m_length <= static_cast<int64_t>(m_head.size())) {
    std::copy(m_head.begin(), m_head.end(), bytes.begin());
    return true;
  }
  return ReadAt(0, bytes).IsOk();
}

}  // namespace tavlin
