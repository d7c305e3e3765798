#include "core/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include <unistd.h>

namespace tavlin {

namespace {

std::string Describe(int error) { return std::strerror(error); }

}  // namespace

AtomicFile::~AtomicFile() {
  if (m_file != nullptr) {
    std::fclose(m_file);
    m_file = nullptr;
  }
  if (!m_tempPath.empty()) {
    std::remove(m_tempPath.c_str());
  }
}

Outcome AtomicFile::Open(const std::string& path) {
  m_path = path;
  m_error.clear();
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) {
    return Outcome::Fail("Cannot write \"" + path + "\": it is a folder.");
  }
  // A name of our own beside the target, so the rename stays on one file system.
  std::random_device random;
  for (int attempt = 0; attempt < 16 && m_file == nullptr; ++attempt) {
    m_tempPath = path + ".tavlin-" + std::to_string(random() % 1000000) + ".tmp";
    m_file = std::fopen(m_tempPath.c_str(), "wbx");
    if (m_file == nullptr && errno != EEXIST) break;
  }
  if (m_file == nullptr) {
    const std::string reason = Describe(errno);
    m_tempPath.clear();
    return Outcome::Fail("Cannot write \"" + path + "\": " + reason + ".");
  }
  return Outcome::Ok();
}

void AtomicFile::Fail(const std::string& what) {
  if (m_error.empty()) m_error = what;
}

void AtomicFile::Write(std::span<const uint8_t> bytes) {
  if (m_file == nullptr || !m_error.empty() || bytes.empty()) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size()) {
    Fail(Describe(errno));
  }
}

void AtomicFile::WriteByte(uint8_t byte) {
  if (m_file == nullptr || !m_error.empty()) return;
  if (std::fputc(byte, m_file) == EOF) Fail(Describe(errno));
}

Outcome AtomicFile::Commit() {
  if (m_file == nullptr) return Outcome::Fail("Cannot write \"" + m_path + "\": the file is not open.");
  if (std::fflush(m_file) != 0) Fail(Describe(errno));
  if (m_error.empty() && fsync(fileno(m_file)) != 0) Fail(Describe(errno));
  if (std::fclose(m_file) != 0) Fail(Describe(errno));
  m_file = nullptr;
  if (m_error.empty() && std::rename(m_tempPath.c_str(), m_path.c_str()) != 0) Fail(Describe(errno));
  if (!m_error.empty()) {
    std::remove(m_tempPath.c_str());
    m_tempPath.clear();
    return Outcome::Fail("Cannot write \"" + m_path + "\": " + m_error + ".");
  }
  m_tempPath.clear();
  return Outcome::Ok();
}

Outcome WriteFileAtomically(const std::string& path, std::span<const uint8_t> bytes) {
  AtomicFile file;
  if (Outcome opened = file.Open(path); !opened) return opened;
  file.Write(bytes);
  return file.Commit();
}

}  // namespace tavlin
