// TI BASIC or Extended BASIC program text: plain text whose lines begin with
// their line numbers (typed in, written by TI LIST into a DIS/VAR 80 file, or
// by the listing), opened as the PROGRAM FIAD it tokenises into.
#include <algorithm>

#include "basic/ProgramFiad.h"
#include "basic/Tokenizer.h"
#include "formats/Formats.h"

namespace tavlin {

extern const FormatDescriptor kProgramTextFormat;

namespace {

// The text, or why the file cannot be program text at all. A program text
// holds no 0 byte; that is looked for in the first bytes before the file is
// read whole, so a recording or an image costs nothing more.
struct TextRead {
  std::string m_text;
  std::string m_problem;
};

std::string ZeroByteProblem(std::span<const uint8_t> bytes) {
  const auto zero = std::find(bytes.begin(), bytes.end(), uint8_t{0});
  if (zero == bytes.end()) return {};
  return "byte " + std::to_string(zero - bytes.begin()) + " is 0, which no text holds";
}

TextRead ReadText(FileProbe& file) {
  TextRead read;
  if (file.Length() == 0) {
    read.m_problem = "it is empty";
    return read;
  }
  if (file.Length() > kMaxProgramTextBytes) {
    read.m_problem = std::to_string(file.Length()) +
                     " bytes is too long for a program text (at most " +
                     std::to_string(kMaxProgramTextBytes) + " bytes)";
    return read;
  }
  read.m_problem = ZeroByteProblem(file.Head());
  if (!read.m_problem.empty()) return read;
  std::vector<uint8_t> bytes;
  if (!file.ReadAll(bytes)) {
    read.m_problem = "it could not be read";
    return read;
  }
  read.m_problem = ZeroByteProblem(bytes);
  if (read.m_problem.empty()) read.m_text.assign(bytes.begin(), bytes.end());
  return read;
}

// Where the text's first character that is not blank stands, after a UTF-8
// byte order mark; npos when there is none.
size_t FirstCharacter(std::string_view text) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  const size_t from = text.starts_with(kBom) ? kBom.size() : 0;
  return text.find_first_not_of(" \t\r\n", from);
}

Identification Identify(FileProbe& file) {
  // A file named as program text that is none is refused with the reason.
  const Confidence named = HasExtensionOf(kProgramTextFormat, file.FileName())
                               ? Confidence::Extension
                               : Confidence::None;
  const TextRead read = ReadText(file);
  if (!read.m_problem.empty()) return {named, read.m_problem};
  const TokenizedProgram program = TokenizeProgram(read.m_text);
  if (program.Ok() && !program.m_lines.empty()) {
    return {Confidence::Structure, "text whose lines tokenise: " + ProgramSummary(program)};
  }
  // A text that begins with a line number is meant as a program, whatever
  // errors it holds: it is refused with them.
  const size_t first = FirstCharacter(read.m_text);
  if (first == std::string::npos) return {named, "it holds nothing but blanks"};
  if (read.m_text[first] < '0' || read.m_text[first] > '9' || program.m_errors.empty()) {
    return {named, "its first line does not begin with a line number"};
  }
  const TokenizeNote& error = program.m_errors.front();
  return {Confidence::Structure,
          "text that begins with a line number, but does not tokenise: " + error.m_message +
              " (text line " + std::to_string(error.m_textLine) + ")"};
}

OpenedFile Open(FileProbe& file) {
  OpenedFile opened;
  const TextRead read = ReadText(file);
  if (!read.m_problem.empty()) {
    opened.m_outcome = Outcome::Fail(read.m_problem);
    return opened;
  }
  const TokenizedProgram program = TokenizeProgram(read.m_text);
  if (!program.Ok() || program.m_lines.empty()) {
    std::string errors = program.Ok() ? std::string("it holds no program line")
                                      : NotesText(file.Path(), program.m_errors, "\r\n");
    if (errors.ends_with("\r\n")) errors.resize(errors.size() - 2);
    opened.m_outcome = Outcome::Fail(errors);
    return opened;
  }
  ProgramFiadBuild built =
      BuildProgramFiad(ProgramNameFromFile(file.FileName()), program.m_lines, {});
  if (!built.m_outcome) {
    opened.m_outcome = built.m_outcome;
    return opened;
  }
  opened.m_fiads.push_back(std::move(built.m_fiad));
  opened.m_note = NotesText(file.Path(), program.m_warnings, "\r\n");
  return opened;
}

}  // namespace

const FormatDescriptor kProgramTextFormat = {
    kProgramTextFormatName, FormatContent::TiFiles, "txt bas", Identify, Open, kProgramTextsGroup};

}  // namespace tavlin
