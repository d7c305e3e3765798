#pragma once
// BagIt bags (version 1.0): a folder holding the payload under data/, the
// declaration bagit.txt, bag-info.txt, the payload's checksums in
// manifest-sha256.txt and the tag files' in tagmanifest-sha256.txt, every
// checksum line "HEX  PATH" as sha256sum writes and checks it. A bag is
// written file by file and described at the end; a bag on disk is checked
// against its manifests, its Payload-Oxum, and for files missing or added.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/ByteSource.h"
#include "core/Outcome.h"

namespace tavlin {

inline constexpr std::string_view kBagDeclaration = "bagit.txt";
inline constexpr std::string_view kBagInfo = "bag-info.txt";
inline constexpr std::string_view kBagManifest = "manifest-sha256.txt";
inline constexpr std::string_view kBagTagManifest = "tagmanifest-sha256.txt";
inline constexpr std::string_view kBagPayload = "data";

struct BagInfoField {
  std::string m_label;
  std::string m_value;  // one line
};

class BagWriter {
 public:
  // Makes the bag's folder, which must not be there yet.
  Outcome Begin(const std::string& folder);
  // A payload file at `path` under data/ ("files/TAPE1.FIAD"; folders made).
  Outcome AddFile(const std::string& path, std::span<const uint8_t> bytes);
  // The same, read piece by piece from a byte source (a long signal copy).
  Outcome AddFile(const std::string& path, ByteSource& bytes);
  // A payload file that is the file `source`: a copy with the source's
  // modification time, or with `link` a hard link to it. The source is only
  // read.
  Outcome AddCopy(const std::string& path, const std::string& source, bool link);
  // Writes bagit.txt, the manifest, bag-info.txt (`info` after Bagging-Date
  // `date` and the Payload-Oxum) and the tag manifest.
  Outcome Finish(std::string_view date, std::span<const BagInfoField> info);

 private:
  struct Entry {
    std::string m_path;  // from the bag's folder: "data/files/TAPE1.FIAD"
    std::string m_sha256;
    uint64_t m_bytes = 0;
  };
  Outcome WriteTagFile(std::string_view name, const std::string& text);
  Outcome Place(const std::string& path, std::string& full);

  std::string m_folder;
  std::vector<Entry> m_payload;
  std::vector<Entry> m_tags;
};

// What a check of a bag found.
struct BagCheck {
  // Fails when the folder is no bag this can check (no bagit.txt, no
  // manifest-sha256.txt) or cannot be read.
  Outcome m_readable;
  // Every difference, one line each: "data/files/X: changed (...)",
  // "data/x: missing", "data/y: added (not in the manifest)", the
  // Payload-Oxum against the payload, a tag file changed or added.
  std::vector<std::string> m_changes;

  bool Valid() const { return m_readable.IsOk() && m_changes.empty(); }
};

BagCheck CheckBag(const std::string& folder);

// Today's date as Bagging-Date gives it: "2027-01-02" (UTC).
std::string BaggingDate();

}  // namespace tavlin
