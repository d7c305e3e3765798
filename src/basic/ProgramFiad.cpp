// Programs into FIAD values and back.
#include "basic/ProgramFiad.h"

#include <algorithm>
#include <filesystem>

#include "fiad/FiadHeader.h"

namespace tavlin {

namespace {

// Each sector of variable records ends with this mark.
constexpr uint8_t kSectorEndMark = 0xFF;

// As a disk keeps them: as many records in a sector as records of the full
// length fit, which for both forms is one.
constexpr int kLongRecordsPerSector = kSectorBytes / (kLongRecordBytes + 1);
constexpr int kMergeRecordsPerSector = kSectorBytes / (kMergeRecordBytes + 1);

// Records laid into sectors, `perSector` at most in each: each a length byte
// and its bytes, each sector ended by the mark; the EOF offset is the mark's
// place in the last sector.
std::vector<uint8_t> PackRecords(const std::vector<std::vector<uint8_t>>& records, int perSector,
                                 int& eofOffset) {
  std::vector<uint8_t> data;
  std::vector<uint8_t> sector;
  int inSector = 0;
  const auto close = [&] {
    eofOffset = static_cast<int>(sector.size());
    sector.push_back(kSectorEndMark);
    sector.resize(kSectorBytes, 0);
    data.insert(data.end(), sector.begin(), sector.end());
    sector.clear();
    inSector = 0;
  };
  for (const std::vector<uint8_t>& record : records) {
    if (inSector == perSector ||
        sector.size() + 1 + record.size() + 1 > static_cast<size_t>(kSectorBytes)) {
      close();
    }
    sector.push_back(static_cast<uint8_t>(record.size()));
    sector.insert(sector.end(), record.begin(), record.end());
    ++inSector;
  }
  if (inSector > 0 || data.empty()) close();
  return data;
}

}  // namespace

std::string FiadNameProblem(std::string_view name) {
  if (name.empty() || name.size() > static_cast<size_t>(kFiadNameLength)) {
    return "a FIAD's name has 1 to 10 characters";
  }
  for (const char c : name) {
    const auto code = static_cast<uint8_t>(c);
    if (code <= ' ' || code > '~' || c == '.') {
      return "a FIAD's name holds no blank, no '.' and no control character";
    }
  }
  return {};
}

std::string ProgramNameFromFile(std::string_view path) {
  // The name of a text whose file name gives none.
  constexpr std::string_view kNoName = "PROGRAM";
  std::string name;
  for (const char c : std::filesystem::path(path).stem().string()) {
    const auto code = static_cast<unsigned char>(c);
    if (code <= ' ' || code > '~' || c == '.') continue;
    name.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    if (name.size() == static_cast<size_t>(kFiadNameLength)) break;
  }
  return name.empty() ? std::string(kNoName) : name;
}

ProgramFiadBuild BuildProgramFiad(std::string_view name, std::span<const ProgramLine> lines,
                                  const ProgramFileOptions& options) {
  ProgramFiadBuild build;
  const int top =
      options.m_top.value_or(options.m_form == ProgramForm::kLong ? kLongTop : kDefaultTop);
  const ProgramBuild program = BuildProgram(lines, options.m_form, top, options.m_protect);
  if (!program.m_outcome) {
    build.m_outcome = program.m_outcome;
    return build;
  }
  Fiad& fiad = build.m_fiad;
  if (options.m_form == ProgramForm::kImage) {
    fiad = ProgramFiad(name, program.m_image);
    build.m_programBytes = static_cast<int>(program.m_image.size());
  } else {
    const bool isLong = options.m_form == ProgramForm::kLong;
    for (const std::vector<uint8_t>& record : program.m_records) {
      build.m_programBytes += 1 + static_cast<int>(record.size());
    }
    fiad.m_name = TrimRight(name);
    fiad.m_flags =
        FileFlags(static_cast<uint8_t>(FileFlags::kVariable | (isLong ? FileFlags::kInternal : 0)));
    fiad.m_recordsPerSector = isLong ? kLongRecordsPerSector : kMergeRecordsPerSector;
    fiad.m_recordLength = isLong ? kLongRecordBytes : kMergeRecordBytes;
    fiad.m_data = PackRecords(program.m_records, fiad.m_recordsPerSector, fiad.m_eofOffset);
    fiad.m_sectors = static_cast<int>(fiad.m_data.size() / kSectorBytes);
    // A file of variable records counts its sectors as its level-3 records.
    fiad.m_level3Records = fiad.m_sectors;
  }
  fiad.m_kind = options.m_tifiles ? FiadHeaderKind::Tifiles : FiadHeaderKind::Plain;
  return build;
}

std::optional<ProgramForm> DeclaredProgramForm(const Fiad& fiad) {
  if (fiad.m_flags.Program()) return ProgramForm::kImage;
  if (!fiad.m_flags.Variable()) return std::nullopt;
  if (fiad.m_flags.Internal() && fiad.m_recordLength == kLongRecordBytes) return ProgramForm::kLong;
  if (!fiad.m_flags.Internal() && fiad.m_recordLength == kMergeRecordBytes) {
    return ProgramForm::kMerge;
  }
  return std::nullopt;
}

std::vector<std::vector<uint8_t>> ReadVariableRecords(std::span<const uint8_t> data, int sectors,
                                                      int eofOffset) {
  std::vector<std::vector<uint8_t>> records;
  // The last sector may be cut short at its EOF offset.
  const int available = static_cast<int>((data.size() + kSectorBytes - 1) / kSectorBytes);
  for (int s = 0; s < std::min(sectors, available); ++s) {
    const size_t first = static_cast<size_t>(s) * kSectorBytes;
    const std::span<const uint8_t> sector =
        data.subspan(first, std::min<size_t>(kSectorBytes, data.size() - first));
    const bool last = s + 1 == sectors;
    size_t at = 0;
    while (at < sector.size() && sector[at] != kSectorEndMark) {
      if (last && eofOffset > 0 && at >= static_cast<size_t>(eofOffset)) break;
      const size_t length = sector[at];
      if (at + 1 + length > sector.size()) break;
      records.emplace_back(sector.begin() + static_cast<std::ptrdiff_t>(at + 1),
                           sector.begin() + static_cast<std::ptrdiff_t>(at + 1 + length));
      at += 1 + length;
    }
  }
  return records;
}

ReadProgram ReadProgramFiad(const Fiad& fiad) {
  const std::optional<ProgramForm> form = DeclaredProgramForm(fiad);
  if (!form) {
    ReadProgram none;
    none.m_outcome =
        Outcome::Fail("the FIAD is neither a PROGRAM, an INT/VAR 254 nor a DIS/VAR 163 file");
    return none;
  }
  if (*form == ProgramForm::kImage) return ReadProgramImage(fiad.m_data);
  const std::vector<std::vector<uint8_t>> records =
      ReadVariableRecords(fiad.m_data, fiad.m_sectors, fiad.m_eofOffset);
  return *form == ProgramForm::kLong ? ReadLongRecords(records) : ReadMergeRecords(records);
}

}  // namespace tavlin
