// FIAD files: reading a plain or TIFILES header and its data into the work
// slot, and writing a stored FIAD back as a file.
#include "fiad/FiadFile.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "core/AtomicFile.h"

namespace tavlin {

namespace {

constexpr std::string_view kTifilesText = "TIFILES";

// Integer division rounded up, for any sign of the numerator.
int DivideRoundingUp(int numerator, int denominator) {
  const int quotient = numerator / denominator;  // truncated toward zero
  return (numerator % denominator > 0) ? quotient + 1 : quotient;
}

// An extended TIFILES header carries the file's name in bytes 16..25, padded
// with blanks (some tools pad with zero bytes). Empty when those bytes are not
// printable text; a plain TIFILES header holds zeros there.
std::string TifilesHeaderName(std::span<const uint8_t> bytes) {
  std::string name(reinterpret_cast<const char*>(bytes.data()) + 16, kFiadNameLength);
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
  for (size_t i = 0; i < bytes.size(); ++i) work.m_entries[1 + i] = bytes[i];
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

  // TIFILES: the sector count's low byte must match the length.
  if (leadText.size() >= 8 && leadText.substr(1, 7) == kTifilesText &&
      bytes[9] == DivideRoundingUp(dataLength, 256)) {
    LoadWorkSlot(list, bytes);
    result.m_accepted = true;
    result.m_recordCount = DivideRoundingUp(dataLength, 64);
    result.m_tifiles = true;
    std::string name = TifilesHeaderName(bytes);
    if (name.empty()) name = NameFromFileName(fileName);
    // Never the empty name: that is the name of a free slot.
    if (name.empty()) name = std::string(kTifilesText);
    list.m_fiadName = name;
    return result;
  }

  // Plain header: a name, and the sector count's low byte matching the whole
  // sectors the file holds.
  const int sectors = dataLength / 256;
  if (!leadText.empty() && bytes[15] == sectors) {
    const int eofOffset = bytes[16];
    int recordCount = 0;
    if (eofOffset % 64 == 0) {
      const int used = eofOffset == 0 ? 256 : eofOffset;
      recordCount = (dataLength - (256 - used)) / 64;
    } else {
      recordCount = DivideRoundingUp((sectors - 1) * 256 + eofOffset, 64);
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
  if (IsTifilesHeader(slot)) {
    const int sectors = slot.m_entries[1 + 9] & 0xFF;
    const int eofOffset = slot.m_entries[1 + 12] & 0xFF;
    total = kHeaderBytes + (sectors - 1) * 256 + (eofOffset == 0 ? 256 : eofOffset);
  } else {
    total = kHeaderBytes + (slot.m_entries[1 + 15] & 0xFF) * 256;
  }
  // The header is always written whole, and the slot holds no more than its
  // entries.
  total = std::clamp(total, kHeaderBytes, kSlotEntries - 1);
  std::string bytes(static_cast<size_t>(total), '\0');
  for (int i = 0; i < total; ++i) bytes[i] = static_cast<char>(slot.m_entries[1 + i] & 0xFF);
  return bytes;
}

Outcome WriteFiadFile(const FiadSlot& slot, const std::string& path) {
  const std::string bytes = FiadFileBytes(slot);
  return WriteFileAtomically(
      path, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace tavlin
