// tavlin-cli tokenize: TI BASIC or Extended BASIC program text into a FIAD
// file.

#include <array>
#include <optional>

#include "Commands.h"
#include "Output.h"
#include "basic/ProgramFiad.h"
#include "fiad/FiadFile.h"
#include "session/ProgramText.h"

namespace tavlin::cli {

namespace {

// An address in hexadecimal: ">3FFF", "0x3FFF" or "3FFF".
std::optional<int> ParseAddress(std::string_view text) {
  if (text.starts_with(">")) {
    text.remove_prefix(1);
  } else if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
  }
  if (text.empty() || text.size() > 4) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                             : -1;
    if (digit < 0) return std::nullopt;
    value = value * 16 + digit;
  }
  return value;
}

void Warn(const Command& command, const std::string& input, const TokenizedProgram& program,
          const Streams& io) {
  for (const TokenizeNote& note : program.m_warnings) {
    Complain(command, "warning: " + NoteText(input, note), io);
  }
}

// Every error of a text that does not tokenise, and that nothing was written.
void SayErrors(const Command& command, const std::string& input, const TokenizedProgram& program,
               const Streams& io) {
  for (const TokenizeNote& note : program.m_errors) Complain(command, NoteText(input, note), io);
}

std::string_view FormText(ProgramForm form) {
  switch (form) {
    case ProgramForm::kImage:
      break;
    case ProgramForm::kLong:
      return "long program (INT/VAR 254)";
    case ProgramForm::kMerge:
      return "MERGE file (DIS/VAR 163)";
  }
  return "program image";
}

int RunTokenize(const Options& options, const Streams& io) {
  const Command& command = TokenizeCommand();
  const std::string& input = options.m_inputs.front();
  if (options.m_long && options.m_merge) {
    Complain(command, "--long and --merge are two forms of the program; give one", io);
    return kExitUsage;
  }
  if (options.m_merge && (options.m_protect || !options.m_top.empty())) {
    Complain(command,
             "a MERGE file has neither a check word nor a top; --protect and --top "
             "go with a program image or --long",
             io);
    return kExitUsage;
  }
  ProgramFileOptions file;
  file.m_form = options.m_long    ? ProgramForm::kLong
                : options.m_merge ? ProgramForm::kMerge
                                  : ProgramForm::kImage;
  file.m_protect = options.m_protect;
  file.m_tifiles = options.m_tifiles;
  if (!options.m_top.empty()) {
    file.m_top = ParseAddress(options.m_top);
    if (!file.m_top) {
      Complain(command,
               "--top takes an address in hexadecimal from >0000 to >FFFF (>3FFF, "
               "0x3FFF or 3FFF), not '" +
                   options.m_top + "'",
               io);
      return kExitUsage;
    }
  }
  const std::string name = options.m_name.empty() ? ProgramNameFromFile(input) : options.m_name;
  if (const std::string problem = FiadNameProblem(name); !problem.empty()) {
    Complain(command, "--name '" + name + "': " + problem, io);
    return kExitUsage;
  }
  if (!CheckOutput(command, options.m_output, options, io)) return kExitUsage;

  const ProgramText text = ReadProgramText(input);
  if (!text.m_outcome) {
    Complain(command, text.m_outcome.Message(), io);
    return kExitUsage;
  }
  const TokenizedProgram& program = text.m_program;
  Warn(command, input, program, io);
  if (!program.Ok()) {
    SayErrors(command, input, program, io);
    Complain(command, "nothing was written", io);
    return kExitUsage;
  }
  const ProgramFiadBuild built = BuildProgramFiad(name, program.m_lines, file);
  if (!built.m_outcome) {
    Complain(command, input + ": " + built.m_outcome.Message() + "; nothing was written", io);
    return kExitUsage;
  }
  if (const int written =
          WriteOutput(command, options.m_output, FiadFileBytes(built.m_fiad), options, io);
      written != kExitOk) {
    return written;
  }
  // Beside a FIAD written to standard output, the summary goes to standard error.
  std::fprintf(IsStandardOutput(options.m_output) ? io.m_err : io.m_out,
               "%s: %s, %s, %d bytes as a %s\n", options.m_output.c_str(), name.c_str(),
               ProgramSummary(program).c_str(), built.m_programBytes,
               std::string(FormText(file.m_form)).c_str());
  return FinishStandardOutput(command, io) ? kExitOk : kExitFailed;
}

constexpr std::array<OptionUse, 8> kOptions = {{
    {Option::Output, "OUT.FIAD", "the FIAD file to write"},
    {Option::Name, "NAME",
     "the TI file name in the FIAD's header (1 to 10 characters); by "
     "default the text file's name, upper case"},
    {Option::Tifiles, "", "write a TIFILES header instead of a plain one"},
    {Option::Long, "",
     "write Extended BASIC's long format for the memory expansion, an "
     "INT/VAR 254 file with its top at >FFE7"},
    {Option::Merge, "", "write the MERGE format, a DIS/VAR 163 file"},
    {Option::Protect, "",
     "mark the program protected: the TI runs it, but will not list or "
     "save it"},
    {Option::Top, "ADDR",
     "the top of memory the program ends at, in hexadecimal (>37D7 by "
     "default; >FFE7 with --long)"},
    {Option::Overwrite, "", "replace OUT.FIAD when it is already there"},
}};

}  // namespace

const Command& TokenizeCommand() {
  static const Command command{
      "tokenize",
      "turn TI BASIC or Extended BASIC program text into a FIAD file",
      "PROG.TXT -o OUT.FIAD [--name NAME] [--tifiles] [--long] [--protect] [--merge] "
      "[--top ADDR] [--overwrite]",
      "Tokenises the program text into the program a TI saves, and writes it as a\n"
      "FIAD file: a PROGRAM file by default. The text may be typed (any case, any\n"
      "blanks, \"\" for a quote inside a string), written by TI LIST into a\n"
      "DIS/VAR 80 file (a line longer than a record goes on in the next), or\n"
      "written by tavlin-cli list; lines end with CR LF or LF, and a UTF-8 byte\n"
      "order mark makes the text UTF-8. A text that uses no Extended BASIC\n"
      "statement or separator is read as TI BASIC. Errors name the file, text\n"
      "line and column and the program line; nothing is written then. A line\n"
      "number given twice is a warning, and the later line is kept.\n",
      kOptions,
      TuningUse::None,
      "program text",
      "where to? (-o OUT.FIAD)",
      "Exit status: 0 written, 1 the FIAD could not be written, 2 bad usage, a text\n"
      "that is unreadable or holds an error (nothing is written then), or an output\n"
      "that is already there.\n",
      RunTokenize};
  return command;
}

}  // namespace tavlin::cli
