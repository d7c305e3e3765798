// FIAD files: a plain or TIFILES header and its data read into a FIAD value,
// and a FIAD written back as a file.
#include "fiad/FiadFile.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "core/AtomicFile.h"

namespace tavlin {

namespace {

// Where a header kind keeps each field.
struct FieldOffsets {
  int m_flags;
  int m_recordsPerSector;
  int m_sectors;
  int m_eofOffset;
  int m_recordLength;
  int m_level3Records;
};

constexpr FieldOffsets Offsets(FiadHeaderKind kind) {
  if (kind == FiadHeaderKind::Tifiles) {
    return {TifilesHeader::kFlags,        TifilesHeader::kRecordsPerSector,
            TifilesHeader::kSectors,      TifilesHeader::kEofOffset,
            TifilesHeader::kRecordLength, TifilesHeader::kLevel3Records};
  }
  return {PlainHeader::kFlags,     PlainHeader::kRecordsPerSector, PlainHeader::kSectors,
          PlainHeader::kEofOffset, PlainHeader::kRecordLength,     PlainHeader::kLevel3Records};
}

int DivideRoundingUp(int numerator, int denominator) {
  return (numerator + denominator - 1) / denominator;
}

// An extended TIFILES header carries the file's name in bytes 16..25, padded
// with blanks (some tools pad with zero bytes). Empty when those bytes are not
// printable text; a plain TIFILES header holds zeros there.
std::string TifilesHeaderName(std::span<const uint8_t> bytes) {
  std::string name(reinterpret_cast<const char*>(bytes.data()) + TifilesHeader::kName,
                   kFiadNameLength);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
  if (name.empty()) return {};
  for (char c : name) {
    const auto code = static_cast<uint8_t>(c);
    if (code < 32 || code > 126) return {};
  }
  return name;
}

// The opened file's own name without folder and extension, upper case, cut
// to ten characters.
std::string NameFromFileName(std::string_view fileName) {
  std::string stem = std::filesystem::path(fileName).stem().string();
  for (char& c : stem) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (stem.size() > static_cast<size_t>(kFiadNameLength)) stem.resize(kFiadNameLength);
  return TrimRight(stem);
}

// The name a plain header's first ten bytes spell; a byte of 0 adds nothing.
std::string PlainHeaderName(std::span<const uint8_t> header) {
  std::string name;
  for (int i = 0; i < kFiadNameLength; ++i) {
    const uint8_t code = header[PlainHeader::kName + i];
    if (code != 0) name.push_back(static_cast<char>(code));
  }
  return TrimRight(name);
}

// The fields of a header of `kind` at the start of `bytes`, and the data after it.
Fiad ParseFiad(std::span<const uint8_t> bytes, FiadHeaderKind kind) {
  const FieldOffsets at = Offsets(kind);
  Fiad fiad;
  fiad.m_kind = kind;
  fiad.m_flags = FileFlags(bytes[at.m_flags]);
  fiad.m_recordsPerSector = bytes[at.m_recordsPerSector];
  fiad.m_sectors = bytes[at.m_sectors] << 8 | bytes[at.m_sectors + 1];
  fiad.m_eofOffset = bytes[at.m_eofOffset];
  fiad.m_recordLength = bytes[at.m_recordLength];
  fiad.m_level3Records = bytes[at.m_level3Records] | bytes[at.m_level3Records + 1] << 8;
  fiad.m_data.assign(bytes.begin() + kHeaderBytes, bytes.end());
  KeptHeader kept;
  kept.m_kind = kind;
  std::copy_n(bytes.begin(), kHeaderBytes, kept.m_bytes.begin());
  fiad.m_keptHeader = kept;
  return fiad;
}

// The sector count's low byte: the one the length is tested against.
int SectorsLowByte(std::span<const uint8_t> bytes, FiadHeaderKind kind) {
  return bytes[Offsets(kind).m_sectors + 1];
}

// The header counts the sectors the length gives: by its low byte, as a TI
// file of a tape's length is tested, or by its whole word for a longer one.
bool SectorsMatch(std::span<const uint8_t> bytes, FiadHeaderKind kind, int sectors) {
  const int at = Offsets(kind).m_sectors;
  const int word = bytes[at] << 8 | bytes[at + 1];
  return (sectors <= 0xFF && SectorsLowByte(bytes, kind) == sectors) || word == sectors;
}

}  // namespace

std::string LeadText(std::span<const uint8_t> bytes) {
  std::string text;
  for (size_t i = 0; i < bytes.size() && i < static_cast<size_t>(kFiadNameLength); ++i) {
    const uint8_t code = bytes[i];
    if (code != 7 && (code < 33 || code > 126)) break;
    text.push_back(static_cast<char>(code));
  }
  return text;
}

FiadHeaderKind HeaderKindOf(std::span<const uint8_t> bytes) {
  const std::string lead = LeadText(bytes);
  const size_t end = TifilesHeader::kText + TifilesHeader::kTextValue.size();
  if (lead.size() >= end &&
      std::string_view(lead).substr(TifilesHeader::kText, TifilesHeader::kTextValue.size()) ==
          TifilesHeader::kTextValue) {
    return FiadHeaderKind::Tifiles;
  }
  return FiadHeaderKind::Plain;
}

std::string FiadLengthProblem(int64_t length, int64_t longest) {
  if (length < kFiadMinLength) {
    return std::to_string(length) + " bytes is too short for a FIAD (a 128-byte header and data)";
  }
  if (length > longest) {
    return std::to_string(length) + " bytes is too long for a FIAD (at most " +
           std::to_string(longest) + " bytes)";
  }
  return {};
}

FiadRead ReadFiad(std::span<const uint8_t> bytes, std::string_view fileName, int64_t longest) {
  FiadRead read;
  read.m_reason = FiadLengthProblem(static_cast<int64_t>(bytes.size()), longest);
  if (!read.m_reason.empty()) return read;
  const int dataLength = static_cast<int>(bytes.size()) - kHeaderBytes;
  const std::string lead = LeadText(bytes);

  // TIFILES: the sector count's low byte must match the length, rounded up.
  const int tifilesSectors = DivideRoundingUp(dataLength, kSectorBytes);
  const bool tifiles = HeaderKindOf(bytes) == FiadHeaderKind::Tifiles;
  if (tifiles && SectorsMatch(bytes, FiadHeaderKind::Tifiles, tifilesSectors)) {
    read.m_fiad = ParseFiad(bytes, FiadHeaderKind::Tifiles);
    std::string name = TifilesHeaderName(bytes);
    if (name.empty()) name = NameFromFileName(fileName);
    // Never the empty name: that is the name of a free slot.
    if (name.empty()) name = std::string(TifilesHeader::kTextValue);
    read.m_fiad->m_name = name;
    return read;
  }

  // Plain header: a name, and the sector count's low byte matching the whole
  // sectors the file holds. A file with the TIFILES text that failed its test
  // is tried here too.
  const int plainSectors = dataLength / kSectorBytes;
  const int plainLowByte = SectorsLowByte(bytes, FiadHeaderKind::Plain);
  if (!lead.empty() && SectorsMatch(bytes, FiadHeaderKind::Plain, plainSectors)) {
    read.m_fiad = ParseFiad(bytes, FiadHeaderKind::Plain);
    read.m_fiad->m_name = lead;
    return read;
  }

  if (tifiles) {
    read.m_reason = "the TIFILES header counts " +
                    std::to_string(SectorsLowByte(bytes, FiadHeaderKind::Tifiles)) +
                    " sectors where the length gives " + std::to_string(tifilesSectors) + "; ";
  }
  if (lead.empty()) {
    read.m_reason += "the header does not start with a TI file name";
  } else {
    read.m_reason += "the header counts " + std::to_string(plainLowByte) +
                     " sectors (byte 15) where the length gives " + std::to_string(plainSectors);
  }
  return read;
}

std::array<uint8_t, kHeaderBytes> FiadHeaderBytes(const Fiad& fiad) {
  const bool kept = fiad.m_keptHeader && fiad.m_keptHeader->m_kind == fiad.m_kind;
  std::array<uint8_t, kHeaderBytes> header{};
  if (kept) header = fiad.m_keptHeader->m_bytes;

  if (fiad.m_kind == FiadHeaderKind::Tifiles) {
    // A TIFILES header read from a file keeps its name field as it was.
    if (!kept) {
      header[TifilesHeader::kMarker] = TifilesHeader::kMarkerValue;
      std::copy(TifilesHeader::kTextValue.begin(), TifilesHeader::kTextValue.end(),
                header.begin() + TifilesHeader::kText);
      for (int i = 0; i < kFiadNameLength; ++i) {
        header[TifilesHeader::kName + i] =
            i < static_cast<int>(fiad.m_name.size()) ? static_cast<uint8_t>(fiad.m_name[i]) : ' ';
      }
    }
  } else if (!kept || PlainHeaderName(header) != TrimRight(fiad.m_name)) {
    // The name field is rewritten only when it spells another name.
    for (int i = 0; i < kFiadNameLength; ++i) {
      header[PlainHeader::kName + i] =
          i < static_cast<int>(fiad.m_name.size()) ? static_cast<uint8_t>(fiad.m_name[i]) : ' ';
    }
  }

  const FieldOffsets at = Offsets(fiad.m_kind);
  header[at.m_flags] = fiad.m_flags.Byte();
  header[at.m_recordsPerSector] = static_cast<uint8_t>(fiad.m_recordsPerSector);
  header[at.m_sectors] = static_cast<uint8_t>(fiad.m_sectors >> 8);
  header[at.m_sectors + 1] = static_cast<uint8_t>(fiad.m_sectors);
  header[at.m_eofOffset] = static_cast<uint8_t>(fiad.m_eofOffset);
  header[at.m_recordLength] = static_cast<uint8_t>(fiad.m_recordLength);
  header[at.m_level3Records] = static_cast<uint8_t>(fiad.m_level3Records);
  header[at.m_level3Records + 1] = static_cast<uint8_t>(fiad.m_level3Records >> 8);
  return header;
}

std::vector<uint8_t> FiadFileBytes(const Fiad& fiad) {
  const std::array<uint8_t, kHeaderBytes> header = FiadHeaderBytes(fiad);
  std::vector<uint8_t> bytes(header.begin(), header.end());
  // Every sector the header counts, in full, whatever the file it came from
  // held: an emulator reads the sectors the header announces.
  const size_t dataBytes = static_cast<size_t>(fiad.m_sectors) * kSectorBytes;
  bytes.resize(kHeaderBytes + dataBytes, 0);
  std::copy_n(fiad.m_data.begin(), std::min(dataBytes, fiad.m_data.size()),
              bytes.begin() + kHeaderBytes);
  return bytes;
}

Outcome WriteFiadFile(const Fiad& fiad, const std::string& path) {
  return WriteFileAtomically(path, FiadFileBytes(fiad));
}

}  // namespace tavlin
