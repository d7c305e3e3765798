#include "basic/FiadFacts.h"

#include <algorithm>
#include <span>

#include "basic/ProgramFiad.h"
#include "basic/TokenTable.h"
#include "fiad/FiadHeader.h"

namespace tavlin {

namespace {

// A line's stored bytes use a token only Extended BASIC knows; strings and
// line numbers are stepped over with the bytes they carry.
bool UsesExtendedToken(std::span<const uint8_t> tokens) {
  for (size_t i = 0; i < tokens.size(); ++i) {
    const int value = tokens[i];
    if (value == token::kQuotedString || value == token::kUnquotedString) {
      if (i + 1 < tokens.size()) i += 1 + tokens[i + 1];
      continue;
    }
    if (value == token::kLineNumber) {
      i += 2;
      continue;
    }
    if (std::find(kExtendedOnlyTokens.begin(), kExtendedOnlyTokens.end(), value) !=
        kExtendedOnlyTokens.end()) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string FiadKindText(const Fiad& fiad) {
  const std::optional<ProgramForm> form = DeclaredProgramForm(fiad);
  if (!form) return FileTypeText(fiad);
  const ReadProgram program = ReadProgramFiad(fiad);
  if (!program.m_outcome) return FileTypeText(fiad);
  if (*form == ProgramForm::kLong) return "Extended BASIC long format";
  if (*form == ProgramForm::kMerge) return "Extended BASIC MERGE";
  if (program.m_protected || fiad.m_flags.Protected()) return "Extended BASIC, protected";
  const bool extended =
      std::any_of(program.m_lines.begin(), program.m_lines.end(),
                  [](const ProgramLine& line) { return UsesExtendedToken(line.m_tokens); });
  return extended ? "Extended BASIC" : "TI BASIC";
}

int FiadByteCount(const Fiad& fiad) {
  if (fiad.m_sectors <= 0) return 0;
  const int lastSector = fiad.m_eofOffset == 0 ? kSectorBytes : fiad.m_eofOffset;
  return (fiad.m_sectors - 1) * kSectorBytes + lastSector;
}

int FiadRecordCount(const Fiad& fiad) {
  if (fiad.m_flags.Program()) return TapeRecords(fiad);
  if (!fiad.m_flags.Variable()) return fiad.m_level3Records;
  return static_cast<int>(
      ReadVariableRecords(fiad.m_data, fiad.m_sectors, fiad.m_eofOffset).size());
}

}  // namespace tavlin
