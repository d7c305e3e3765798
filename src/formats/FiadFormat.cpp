// A FIAD file: a TI file under a plain (V9T9) or TIFILES header.
#include "fiad/FiadFile.h"
#include "formats/Formats.h"

namespace tavlin {

namespace {

// A FIAD is short: only a file of a FIAD's length is read whole.
FiadRead Read(FileProbe& file) {
  FiadRead read;
  read.m_reason = FiadLengthProblem(file.Length());
  if (!read.m_reason.empty()) return read;
  std::vector<uint8_t> bytes;
  if (!file.ReadAll(bytes)) {
    read.m_reason = "it could not be read";
    return read;
  }
  return ReadFiad(bytes, file.FileName());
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
