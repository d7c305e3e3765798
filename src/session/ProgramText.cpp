// Program text files stored as FIADs.
#include "session/ProgramText.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "basic/ProgramFiad.h"
#include "core/Host.h"
#include "fiad/FiadList.h"
#include "session/Session.h"

namespace tavlin {

ProgramText ReadProgramText(const std::string& path) {
  ProgramText text;
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) {
    text.m_outcome = Outcome::Fail("cannot read '" + path + "': " +
                                   (ec ? ec.message() : std::string("No such file or directory")));
    return text;
  }
  if (!std::filesystem::is_regular_file(status)) {
    text.m_outcome = Outcome::Fail("cannot read '" + path + "': it is not a regular file");
    return text;
  }
  const auto size = std::filesystem::file_size(path, ec);
  if (!ec && size > static_cast<uintmax_t>(kMaxProgramTextBytes)) {
    text.m_outcome = Outcome::Fail("'" + path + "' is " + std::to_string(size) +
                                   " bytes, too long for a program text");
    return text;
  }
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    text.m_outcome = Outcome::Fail("cannot read '" + path + "': " +
                                   (errno != 0 ? std::strerror(errno) : "it cannot be opened"));
    return text;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    text.m_outcome = Outcome::Fail("cannot read '" + path + "': a read failed");
    return text;
  }
  text.m_program = TokenizeProgram(bytes);
  return text;
}

ImportResult StoreProgramText(Session& session, Host& host, const std::string& path, bool askName) {
  ImportResult result;
  const std::string fileName = std::filesystem::path(path).filename().string();
  ProgramText text = ReadProgramText(path);
  if (!text.m_outcome) {
    result.m_outcome = text.m_outcome;
    return result;
  }
  result.m_program = std::move(text.m_program);
  const TokenizedProgram& program = result.m_program;
  if (!program.Ok()) {
    result.m_outcome = Outcome::Fail(NotesText(fileName, program.m_errors, "\r\n"));
    return result;
  }
  result.m_programBytes = ProgramImageLength(program.m_lines);

  const std::string proposed = ProgramNameFromFile(path);
  ProgramFiadBuild built = BuildProgramFiad(proposed, program.m_lines, {});
  if (!built.m_outcome) {
    result.m_outcome = Outcome::Fail(fileName + ": " + built.m_outcome.Message());
    return result;
  }
  FiadList& list = session.m_fiads;
  if (askName) {
    const std::optional<std::string> answer = AskNewFiadName(list, host, proposed);
    if (!answer) {
      result.m_cancelled = true;
      return result;
    }
    built.m_fiad.m_name = *answer;
  }
  result.m_lines = static_cast<int>(program.m_lines.size());
  session.m_log.Append("\r\n" + fileName + ": " + ProgramSummary(program) + ", " +
                       std::to_string(result.m_programBytes) + " bytes.\r\n" +
                       NotesText(fileName, program.m_warnings, "\r\n"));
  result.m_slot = AddFiadToList(list, session.m_log, host, std::move(built.m_fiad));
  result.m_name = list.m_fiadName;
  return result;
}

ImportResult ImportProgramTextCommand(Session& session, Host& host, const std::string& path) {
  ImportResult result = StoreProgramText(session, host, path, true);
  if (!result.m_outcome) {
    host.ShowMessage(std::string(kImportTitle),
                     "The text was not stored as a program:\r\n\r\n" + result.m_outcome.Message());
  }
  host.FocusFiadList();
  return result;
}

}  // namespace tavlin
