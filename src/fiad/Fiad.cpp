// The FIAD value: building a program file, and the rules read from its fields.
#include "fiad/Fiad.h"

#include <algorithm>

#include "tape/TapeLayout.h"

namespace tavlin {

std::string TrimRight(std::string_view text) {
  const size_t end = text.find_last_not_of(' ');
  if (end == std::string_view::npos) return {};
  return std::string(text.substr(0, end + 1));
}

Fiad ProgramFiad(std::string_view name, std::span<const uint8_t> image) {
  Fiad fiad;
  fiad.m_name = TrimRight(name);
  fiad.m_kind = FiadHeaderKind::Plain;
  fiad.m_flags = FileFlags(FileFlags::kProgram);
  fiad.m_sectors = static_cast<int>((image.size() + kSectorBytes - 1) / kSectorBytes);
  fiad.m_eofOffset = static_cast<int>(image.size() % kSectorBytes);
  fiad.m_data.assign(image.begin(), image.end());
  fiad.m_data.resize(static_cast<size_t>(fiad.m_sectors) * kSectorBytes, 0);
  return fiad;
}

int TapeRecords(const Fiad& fiad) {
  const int lastSectorBytes = fiad.m_eofOffset == 0 ? kSectorBytes : fiad.m_eofOffset;
  const int bytes = (fiad.m_sectors - 1) * kSectorBytes + lastSectorBytes;
  return bytes <= 0 ? 0 : (bytes + kRecordBytes - 1) / kRecordBytes;
}

std::string FileTypeText(const Fiad& fiad) {
  const FileFlags flags = fiad.m_flags;
  std::string text = flags.Program() ? std::string("PROGRAM")
                                     : std::string(flags.Internal() ? "INT" : "DIS") + "/" +
                                           (flags.Variable() ? "VAR" : "FIX") + " " +
                                           std::to_string(fiad.m_recordLength);
  if (flags.Protected()) text += " protected";
  return text;
}

}  // namespace tavlin
