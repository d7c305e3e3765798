// A FIAD file: a TI file under a plain (V9T9) or TIFILES header.
#include "basic/ProgramFiad.h"
#include "fiad/FiadFile.h"
#include "formats/Formats.h"

namespace tavlin {

namespace {

// A FIAD is short: only a file of a FIAD's length is read whole. Extended
// BASIC's long format (INT/VAR 254) is longer: a file up to the longest long
// program is taken when its header says it is one.
FiadRead Read(FileProbe& file) {
  FiadRead read;
  const std::string tooLong = FiadLengthProblem(file.Length());
  const bool mayBeLong =
      !tooLong.empty() && FiadLengthProblem(file.Length(), kLongProgramFiadMaxLength).empty();
  read.m_reason = tooLong;
  if (!tooLong.empty() && !mayBeLong) return read;
  std::vector<uint8_t> bytes;
  if (!file.ReadAll(bytes)) {
    read.m_reason = "it could not be read";
    return read;
  }
  if (!mayBeLong) return ReadFiad(bytes, file.FileName());
  read = ReadFiad(bytes, file.FileName(), kLongProgramFiadMaxLength);
  if (!read.m_fiad) {
    read.m_reason = tooLong;
  } else if (DeclaredProgramForm(*read.m_fiad) != ProgramForm::kLong) {
    read.m_fiad.reset();
    read.m_reason = tooLong + "; only a long program of Extended BASIC (INT/VAR 254) may be longer";
  }
  return read;
}

Identification Identify(FileProbe& file) {
  const FiadRead read = Read(file);
  if (!read.m_fiad) return {Confidence::None, read.m_reason};
  const Fiad& fiad = *read.m_fiad;
  const std::string sectors =
      std::to_string(fiad.m_sectors & 0xFF) + " sector" + ((fiad.m_sectors & 0xFF) == 1 ? "" : "s");
  if (fiad.m_kind == FiadHeaderKind::Tifiles) {
    return {Confidence::Signature,
            "the TIFILES marker, and a header of " + sectors + " that the length fills"};
  }
  return {Confidence::Structure,
          "a TI file name, and a plain header of " + sectors + " that the length fills"};
}

OpenedFile Open(FileProbe& file) {
  OpenedFile opened;
  FiadRead read = Read(file);
  if (!read.m_fiad) {
    opened.m_outcome = Outcome::Fail(read.m_reason);
    return opened;
  }
  opened.m_fiads.push_back(std::move(*read.m_fiad));
  return opened;
}

}  // namespace

extern const FormatDescriptor kFiadFormat;
const FormatDescriptor kFiadFormat = {
    kFiadFormatName, FormatContent::TiFiles, "fiad tfi tifiles", Identify, Open, kFiadsGroup};

}  // namespace tavlin
