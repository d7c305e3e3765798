// FIAD files: reading a plain or TIFILES header and its data into the work
// slot, and writing a stored FIAD back as a file.
#include "fiad/FiadFile.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "core/AtomicFile.h"
#include "tape/TapeLayout.h"

namespace tavlin {

namespace {

// Integer division rounded up, for any sign of the numerator.
int DivideRoundingUp(int numerator, int denominator) {
  const int quotient = numerator / denominator;  // truncated toward zero
  return (numerator % denominator > 0) ? quotient + 1 : quotient;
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

void LoadWorkSlot(FiadList& list, std::span<const uint8_t> bytes) {
  FiadSlot& work = list.m_slots[0];
  work.m_entries.fill(0);
  work.m_used = false;
  work.m_name.clear();
  work.m_plainHeader = false;
  for (size_t i = 0; i < bytes.size(); ++i) work.m_entries[kSlotFirstByte + i] = bytes[i];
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

FiadReadResult ReadFiadFile(FiadList& list, std::span<const uint8_t> bytes,
                            std::string_view leadText, std::string_view fileName) {
  FiadReadResult result;
  if (bytes.size() < static_cast<size_t>(kFiadMinLength) ||
      bytes.size() > static_cast<size_t>(kFiadMaxLength)) {
    return result;
  }
  const int dataLength = static_cast<int>(bytes.size()) - kHeaderBytes;
  const FiadHeaderView header(bytes.data());

  // TIFILES: the sector count's low byte must match the length.
  if (leadText.size() >= 8 &&
      leadText.substr(TifilesHeader::kText, TifilesHeader::kTextValue.size()) ==
          TifilesHeader::kTextValue &&
      header.SectorsLowByte(true) == DivideRoundingUp(dataLength, kSectorBytes)) {
    LoadWorkSlot(list, bytes);
    result.m_accepted = true;
    result.m_recordCount = DivideRoundingUp(dataLength, kRecordBytes);
    result.m_tifiles = true;
    std::string name = TifilesHeaderName(bytes);
    if (name.empty()) name = NameFromFileName(fileName);
    // Never the empty name: that is the name of a free slot.
    if (name.empty()) name = std::string(TifilesHeader::kTextValue);
    list.m_fiadName = name;
    return result;
  }

  // Plain header: a name, and the sector count's low byte matching the whole
  // sectors the file holds.
  const int sectors = dataLength / kSectorBytes;
  if (!leadText.empty() && header.SectorsLowByte(false) == sectors) {
    const int eofOffset = header.EofOffset(false);
    int recordCount = 0;
    if (eofOffset % kRecordBytes == 0) {
      const int used = eofOffset == 0 ? kSectorBytes : eofOffset;
      recordCount = (dataLength - (kSectorBytes - used)) / kRecordBytes;
    } else {
      recordCount = DivideRoundingUp((sectors - 1) * kSectorBytes + eofOffset, kRecordBytes);
    }
    LoadWorkSlot(list, bytes);
    list.m_slots[0].m_plainHeader = true;
    result.m_accepted = true;
    // A header of 0 sectors with an EOF offset gives a negative count: no
    // records, but still a FIAD.
    result.m_recordCount = std::max(recordCount, 0);
    list.m_fiadName = std::string(leadText);
    return result;
  }
  return result;
}

std::string FiadFileBytes(const FiadSlot& slot) {
  int total = 0;
  const auto header = HeaderOf(slot);
  if (IsTifilesHeader(slot)) {
    const int sectors = header.SectorsLowByte(true);
    const int eofOffset = header.EofOffset(true);
    total = kHeaderBytes + (sectors - 1) * kSectorBytes + (eofOffset == 0 ? kSectorBytes : eofOffset);
  } else {
    total = kHeaderBytes + header.SectorsLowByte(false) * kSectorBytes;
  }
  // The header is always written whole, and the slot holds no more than its
  // entries.
  total = std::clamp(total, kHeaderBytes, kSlotEntries - 1);
  std::string bytes(static_cast<size_t>(total), '\0');
  for (int i = 0; i < total; ++i) {
    bytes[i] = static_cast<char>(slot.m_entries[kSlotFirstByte + i] & 0xFF);
  }
  return bytes;
}

Outcome WriteFiadFile(const FiadSlot& slot, const std::string& path) {
  const std::string bytes = FiadFileBytes(slot);
  return WriteFileAtomically(
      path, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace tavlin
