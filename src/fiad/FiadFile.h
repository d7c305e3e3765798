#pragma once
// FIAD files on the host: a 128-byte plain or TIFILES header and the data in
// 256-byte sectors, read into a FIAD value and written back from one.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Outcome.h"
#include "fiad/Fiad.h"

namespace tavlin {

inline constexpr int kFiadMinLength = 129;    // longer than the header
inline constexpr int kFiadMaxLength = 16383;  // shorter than 16384 bytes: what Open takes
// The longest FIAD file a header can count (65535 sectors): what a disk's file
// may be, read where FIADs go onto a disk.
inline constexpr int64_t kFiadLongestLength = kHeaderBytes + int64_t{65535} * kSectorBytes;

// The file's leading text as the Open command reads it: up to ten bytes from
// the start, each 7 or 33..126; the first other byte ends it.
std::string LeadText(std::span<const uint8_t> bytes);

// The header's kind as its first bytes say: TIFILES when the leading text
// runs at least to the end of "TIFILES" at bytes 1..7 (the first byte is not
// tested further), else plain. The header's sector count decides whether the
// file is then taken as that kind (ReadFiad).
FiadHeaderKind HeaderKindOf(std::span<const uint8_t> bytes);

// Why a file of `length` bytes cannot be a FIAD whatever its bytes, or empty;
// `longest` is the longest taken.
std::string FiadLengthProblem(int64_t length, int64_t longest = kFiadMaxLength);

struct FiadRead {
  std::optional<Fiad> m_fiad;  // the file was taken as a FIAD
  std::string m_reason;        // else why not, in one line
};

// Tests the file's bytes as a TIFILES and then as a plain-header FIAD; the
// first that holds decides. A plain FIAD is named by its leading text; a
// TIFILES one by the extended header's name field, or else after `fileName`
// (the opened file's name). A header's sector count holds when its low byte
// is the count the length gives, or (for a file of more than 255 sectors) the
// whole word is. Files up to `longest` bytes are taken.
FiadRead ReadFiad(std::span<const uint8_t> bytes, std::string_view fileName,
                  int64_t longest = kFiadMaxLength);

// The header a FIAD file of this FIAD starts with.
std::array<uint8_t, kHeaderBytes> FiadHeaderBytes(const Fiad& fiad);

// The bytes of the FIAD file: the header and every sector the header counts,
// whole (what the data does not fill is zeros).
std::vector<uint8_t> FiadFileBytes(const Fiad& fiad);

// Writes the FIAD file to `path`, replacing the file as a whole.
Outcome WriteFiadFile(const Fiad& fiad, const std::string& path);

}  // namespace tavlin
