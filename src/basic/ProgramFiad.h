#pragma once
// A BASIC program as a FIAD value, and the program in a FIAD read back: a
// PROGRAM file holds the program image, an INT/VAR 254 file the long records,
// a DIS/VAR 163 file the MERGE records. This is the one place that lays a
// program into a FIAD's fields and sectors.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "basic/ProgramImage.h"
#include "core/Outcome.h"
#include "fiad/Fiad.h"

namespace tavlin {

// The longest FIAD file of a long program: a header, then its first record
// and the memory from >A000 up to >FFFF in records of 254 bytes, one a
// sector. Open takes such a file beyond the length of other FIADs.
inline constexpr int64_t kLongProgramFiadMaxLength =
    kHeaderBytes +
    int64_t{1 + (0x10000 - kLongMemoryStart + kLongRecordBytes - 1) / kLongRecordBytes} *
        kSectorBytes;

struct ProgramFileOptions {
  ProgramForm m_form = ProgramForm::kImage;
  bool m_protect = false;
  std::optional<int> m_top;  // the top of memory; none: >37D7, or >FFE7 for the long form
  bool m_tifiles = false;    // a TIFILES header (else a plain one)
};

struct ProgramFiadBuild {
  Outcome m_outcome;
  Fiad m_fiad;
  int m_programBytes = 0;  // the image's length, or the records' bytes with their lengths
};

// "" when `name` is a TI file name (1 to 10 characters, none of them a blank,
// a '.' or a control character); else why not.
std::string FiadNameProblem(std::string_view name);

// The FIAD name a program text's file proposes: its name without folder and
// extension, upper case, without blanks, '.' and control characters, cut to
// ten characters; "PROGRAM" when nothing is left.
std::string ProgramNameFromFile(std::string_view path);

// The FIAD of the program made of `lines` (ascending, each number once).
ProgramFiadBuild BuildProgramFiad(std::string_view name, std::span<const ProgramLine> lines,
                                  const ProgramFileOptions& options);

// The form a FIAD's file type declares: a PROGRAM file, INT/VAR 254 or
// DIS/VAR 163; none for any other file.
std::optional<ProgramForm> DeclaredProgramForm(const Fiad& fiad);

// The records of a file of variable records, from its data sectors: in each
// sector a length byte and the record's bytes, up to the mark >FF; the last
// sector ends at the EOF offset.
std::vector<std::vector<uint8_t>> ReadVariableRecords(std::span<const uint8_t> data, int sectors,
                                                      int eofOffset);

// The program in a FIAD of the form its file type declares.
ReadProgram ReadProgramFiad(const Fiad& fiad);

}  // namespace tavlin
