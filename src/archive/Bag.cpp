#include "archive/Bag.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

#include "archive/Sha256.h"
#include "core/AtomicFile.h"
#include "core/ByteSource.h"

namespace tavlin {

namespace fs = std::filesystem;

namespace {

// A manifest's path: CR, LF and % are written percent-encoded (a path never
// holds them in Tavlin's bags, but a bag from elsewhere may).
std::string EncodePath(const std::string& path) {
  std::string out;
  for (const char c : path) {
    if (c == '%') {
      out += "%25";
    } else if (c == '\r') {
      out += "%0D";
    } else if (c == '\n') {
      out += "%0A";
    } else {
      out += c;
    }
  }
  return out;
}

std::string DecodePath(const std::string& path) {
  std::string out;
  for (size_t i = 0; i < path.size(); ++i) {
    const std::string_view code = std::string_view(path).substr(i, 3);
    if (code == "%25" || code == "%0D" || code == "%0d" || code == "%0A" || code == "%0a") {
      out += code == "%25" ? '%' : (code[2] == 'D' || code[2] == 'd') ? '\r' : '\n';
      i += 2;
    } else {
      out += path[i];
    }
  }
  return out;
}

Outcome ReadText(const fs::path& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Outcome::Fail("'" + path.string() + "' cannot be read");
  std::ostringstream all;
  all << in.rdbuf();
  text = all.str();
  return Outcome::Ok();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// A manifest: path -> checksum, in the order of its lines; a line it cannot
// read is a change of its own.
struct Manifest {
  std::map<std::string, std::string> m_sums;
  std::vector<std::string> m_problems;
};

Manifest ReadManifest(const std::string& text, std::string_view name) {
  Manifest manifest;
  int number = 0;
  for (const std::string& line : Lines(text)) {
    ++number;
    if (line.empty()) continue;
    const size_t gap = line.find_first_of(" \t");
    const size_t path = gap == std::string::npos ? gap : line.find_first_not_of(" \t*", gap);
    const std::string sum = line.substr(0, gap);
    const bool hex =
        sum.size() == 64 && std::all_of(sum.begin(), sum.end(), [](char c) {
          return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        });
    if (path == std::string::npos || !hex) {
      manifest.m_problems.push_back(std::string(name) + ": line " + std::to_string(number) +
                                    " is not \"CHECKSUM  PATH\"");
      continue;
    }
    std::string lower = sum;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return static_cast<char>(std::tolower(c)); });
    manifest.m_sums[DecodePath(line.substr(path))] = lower;
  }
  return manifest;
}

// A path a manifest may name: inside the bag, "/" between its parts.
bool InsideBag(const std::string& path) {
  if (path.empty() || path.front() == '/') return false;
  std::istringstream parts(path);
  for (std::string part; std::getline(parts, part, '/');) {
    if (part.empty() || part == "." || part == "..") return false;
  }
  return true;
}

// Checks every file a manifest names against its checksum.
void CheckSums(const fs::path& bag, const Manifest& manifest, std::vector<std::string>& changes) {
  for (const auto& [path, sum] : manifest.m_sums) {
    if (!InsideBag(path)) {
      changes.push_back(path + ": names a file outside the bag");
      continue;
    }
    std::error_code error;
    if (!fs::is_regular_file(bag / path, error)) {
      changes.push_back(path + ": missing");
      continue;
    }
    FileDigest digest;
    if (const Outcome read = Sha256OfFile((bag / path).string(), digest); !read) {
      changes.push_back(path + ": " + read.Message());
    } else if (digest.m_sha256 != sum) {
      changes.push_back(path + ": changed (SHA-256 " + digest.m_sha256 + ", the manifest has " +
                        sum + ")");
    }
  }
}

}  // namespace

Outcome BagWriter::Begin(const std::string& folder) {
  m_folder = folder;
  m_payload.clear();
  m_tags.clear();
  if (::mkdir(folder.c_str(), 0777) != 0) {
    return Outcome::Fail("'" + folder + "' cannot be made: " + std::strerror(errno));
  }
  return Outcome::Ok();
}

// The full name of payload file `path`, its folders made.
Outcome BagWriter::Place(const std::string& path, std::string& full) {
  const fs::path target = fs::path(m_folder) / kBagPayload / path;
  std::error_code error;
  fs::create_directories(target.parent_path(), error);
  if (error) {
    return Outcome::Fail("'" + target.parent_path().string() +
                         "' cannot be made: " + error.message());
  }
  full = target.string();
  return Outcome::Ok();
}

Outcome BagWriter::AddFile(const std::string& path, std::span<const uint8_t> bytes) {
  std::string full;
  if (Outcome placed = Place(path, full); !placed) return placed;
  if (Outcome written = WriteFileAtomically(full, bytes, AtomicFile::Existing::Keep); !written) {
    return written;
  }
  m_payload.push_back({std::string(kBagPayload) + "/" + path, Sha256Hex(bytes), bytes.size()});
  return Outcome::Ok();
}

Outcome BagWriter::AddFile(const std::string& path, ByteSource& bytes) {
  std::string full;
  if (Outcome placed = Place(path, full); !placed) return placed;
  if (Outcome written = WriteFileAtomically(full, bytes, AtomicFile::Existing::Keep); !written) {
    return written;
  }
  FileDigest digest;
  if (Outcome read = Sha256OfFile(full, digest); !read) return read;
  m_payload.push_back({std::string(kBagPayload) + "/" + path, digest.m_sha256, digest.m_bytes});
  return Outcome::Ok();
}

Outcome BagWriter::AddCopy(const std::string& path, const std::string& source, bool link) {
  std::string full;
  if (Outcome placed = Place(path, full); !placed) return placed;
  if (link) {
    if (::link(source.c_str(), full.c_str()) != 0) {
      const int error = errno;
      return Outcome::Fail("'" + source +
                           "' cannot be hard-linked into the bag: " + std::strerror(error) +
                           (error == EXDEV ? " (the bag is on another file system; archive "
                                             "without --link to copy it)"
                                           : ""));
    }
  } else {
    std::unique_ptr<FileByteSource> bytes;
    if (Outcome opened = FileByteSource::Open(source, bytes); !opened) return opened;
    if (Outcome written = WriteFileAtomically(full, *bytes, AtomicFile::Existing::Keep); !written) {
      return written;
    }
    // The copy keeps the recording's time; the recording itself is only read.
    struct stat original {};
    if (::stat(source.c_str(), &original) == 0) {
      const struct timespec times[2] = {original.st_atim, original.st_mtim};
      ::utimensat(AT_FDCWD, full.c_str(), times, 0);
    }
  }
  // The checksum is of what landed in the bag.
  FileDigest digest;
  if (Outcome read = Sha256OfFile(full, digest); !read) return read;
  m_payload.push_back({std::string(kBagPayload) + "/" + path, digest.m_sha256, digest.m_bytes});
  return Outcome::Ok();
}

Outcome BagWriter::WriteTagFile(std::string_view name, const std::string& text) {
  const std::string full = (fs::path(m_folder) / name).string();
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  if (Outcome written = WriteFileAtomically(full, bytes, AtomicFile::Existing::Keep); !written) {
    return written;
  }
  m_tags.push_back({std::string(name), Sha256Hex(bytes), bytes.size()});
  return Outcome::Ok();
}

Outcome BagWriter::Finish(std::string_view date, std::span<const BagInfoField> info) {
  if (Outcome written =
          WriteTagFile(kBagDeclaration, "BagIt-Version: 1.0\nTag-File-Character-Encoding: UTF-8\n");
      !written) {
    return written;
  }
  std::vector<Entry> payload = m_payload;
  std::sort(payload.begin(), payload.end(),
            [](const Entry& a, const Entry& b) { return a.m_path < b.m_path; });
  std::string manifest;
  uint64_t octets = 0;
  for (const Entry& entry : payload) {
    manifest += entry.m_sha256 + "  " + EncodePath(entry.m_path) + "\n";
    octets += entry.m_bytes;
  }
  if (Outcome written = WriteTagFile(kBagManifest, manifest); !written) return written;
  std::string text = "Bagging-Date: " + std::string(date) + "\n";
  text += "Payload-Oxum: " + std::to_string(octets) + "." + std::to_string(payload.size()) + "\n";
  for (const BagInfoField& field : info) text += field.m_label + ": " + field.m_value + "\n";
  if (Outcome written = WriteTagFile(kBagInfo, text); !written) return written;
  std::string tags;
  for (const Entry& entry : m_tags) tags += entry.m_sha256 + "  " + EncodePath(entry.m_path) + "\n";
  const std::string full = (fs::path(m_folder) / kBagTagManifest).string();
  return WriteFileAtomically(full,
                             std::span(reinterpret_cast<const uint8_t*>(tags.data()), tags.size()),
                             AtomicFile::Existing::Keep);
}

BagCheck CheckBag(const std::string& folder) {
  BagCheck check;
  const fs::path bag(folder);
  std::error_code error;
  if (!fs::is_directory(bag, error)) {
    check.m_readable = Outcome::Fail("'" + folder + "' is not a folder");
    return check;
  }
  std::string declaration;
  if (!ReadText(bag / kBagDeclaration, declaration)) {
    check.m_readable = Outcome::Fail("'" + folder + "' is no bag: it has no bagit.txt");
    return check;
  }
  const std::vector<std::string> declared = Lines(declaration);
  if (declared.empty() || !declared[0].starts_with("BagIt-Version: ")) {
    check.m_readable =
        Outcome::Fail("'" + folder + "' is no bag: bagit.txt does not begin with BagIt-Version");
    return check;
  }
  std::string manifestText;
  if (!ReadText(bag / kBagManifest, manifestText)) {
    check.m_readable =
        Outcome::Fail("'" + folder + "' has no manifest-sha256.txt, the manifest this checks");
    return check;
  }
  std::vector<std::string>& changes = check.m_changes;
  const Manifest manifest = ReadManifest(manifestText, kBagManifest);
  changes.insert(changes.end(), manifest.m_problems.begin(), manifest.m_problems.end());
  for (const auto& [path, sum] : manifest.m_sums) {
    if (!path.starts_with(std::string(kBagPayload) + "/")) {
      changes.push_back(path + ": in the manifest but not under data/");
    }
  }
  CheckSums(bag, manifest, changes);

  // Every payload file is named by the manifest; the Payload-Oxum counts them all.
  uint64_t octets = 0;
  uint64_t streams = 0;
  if (!fs::is_directory(bag / kBagPayload, error)) {
    changes.push_back("data/: missing");
  } else {
    std::vector<std::string> added;
    for (auto it = fs::recursive_directory_iterator(bag / kBagPayload, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
      if (it->is_directory(error)) continue;
      const std::string path = fs::relative(it->path(), bag, error).generic_string();
      ++streams;
      octets += it->is_regular_file(error) ? it->file_size(error) : 0;
      if (manifest.m_sums.count(path) == 0) added.push_back(path + ": added (not in the manifest)");
    }
    if (error) changes.push_back("data/: cannot be read through: " + error.message());
    std::sort(added.begin(), added.end());
    changes.insert(changes.end(), added.begin(), added.end());
  }
  std::string info;
  std::string oxum;
  if (ReadText(bag / kBagInfo, info)) {
    for (const std::string& line : Lines(info)) {
      if (line.starts_with("Payload-Oxum:")) {
        oxum = line.substr(line.find(':') + 1);
        oxum.erase(0, oxum.find_first_not_of(" \t"));
      }
    }
  }
  const std::string found = std::to_string(octets) + "." + std::to_string(streams);
  if (!oxum.empty() && oxum != found) {
    changes.push_back("bag-info.txt: Payload-Oxum " + oxum + ", but the payload is " + found +
                      " (bytes.files)");
  }

  // The tag files: each one the tag manifest names is as it was, and none was added.
  std::string tagText;
  if (ReadText(bag / kBagTagManifest, tagText)) {
    const Manifest tags = ReadManifest(tagText, kBagTagManifest);
    changes.insert(changes.end(), tags.m_problems.begin(), tags.m_problems.end());
    CheckSums(bag, tags, changes);
    std::vector<std::string> added;
    for (auto it = fs::recursive_directory_iterator(bag, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
      const std::string path = fs::relative(it->path(), bag, error).generic_string();
      if (path == kBagPayload) {
        it.disable_recursion_pending();
        continue;
      }
      if (it->is_directory(error) || path.starts_with("tagmanifest-")) continue;
      if (tags.m_sums.count(path) == 0) added.push_back(path + ": added (not in the tag manifest)");
    }
    std::sort(added.begin(), added.end());
    changes.insert(changes.end(), added.begin(), added.end());
  }
  return check;
}

std::string BaggingDate() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
  return text;
}

}  // namespace tavlin
