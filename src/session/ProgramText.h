#pragma once
// Program text into the FIAD list: File > Import BASIC Text..., and a file
// the format registry takes for program text opened or dropped on the window. The text is
// tokenised, laid into a PROGRAM FIAD and stored under a name made from the file's name, which the
// user may change as Rename asks it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "basic/ProgramFiad.h"
#include "basic/Tokenizer.h"
#include "core/Outcome.h"

namespace tavlin {

class Host;
struct Session;

inline constexpr std::string_view kImportTitle = "Tavlin - Import BASIC Text";

struct ProgramText {
  Outcome m_outcome;  // why the file could not be read
  TokenizedProgram m_program;
};
ProgramText ReadProgramText(const std::string& path);

struct ImportResult {
  Outcome m_outcome;         // why the text could not be stored
  bool m_cancelled = false;  // the user cancelled the name question
  // The slot it went into; -1 also when the list was full (its box said so).
  int m_slot = -1;
  std::string m_name;
  int m_lines = 0;
  int m_programBytes = 0;  // the program image's length, once the text is tokenised
  TokenizedProgram m_program;
};

// Tokenises the text file and stores its program as a FIAD with a plain
// header. With `askName` the name is asked as Rename asks it, offering the
// one the file proposes. The log says what was stored and every warning;
// errors are returned, not shown.
ImportResult StoreProgramText(Session& session, Host& host, const std::string& path, bool askName);

// File > Import BASIC Text... after the chooser: StoreProgramText, asking the
// name, with its errors in a message box.
ImportResult ImportProgramTextCommand(Session& session, Host& host, const std::string& path);

}  // namespace tavlin
