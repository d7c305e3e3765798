// Any bytes as a tavlin-cli command line (arguments separated by zero bytes),
// parsed into options only: nothing runs and no file is opened. What must
// hold: a line without a complaint names a command and its inputs (none for a
// command that takes none, one, or at least one for a command that takes
// several), its tuning
// passes the core's check, and the command's help can always be made.
#include <cstdint>
#include <string>
#include <vector>

#include "Cli.h"
#include "decode/TuningFields.h"

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back().push_back(static_cast<char>(data[i]));
    }
  }
  if (args.size() > 64) return 0;
  const tavlin::cli::CommandLine line = tavlin::cli::ParseCommandLine(args);
  if (line.m_command == nullptr) return 0;
  Require(!tavlin::cli::CommandHelp(*line.m_command).empty());
  if (line.m_help || !line.m_error.empty()) return 0;
  const size_t inputs = line.m_options.m_inputs.size();
  if (line.m_command->m_input.empty()) {
    Require(inputs == 0);
  } else {
    Require(line.m_command->m_manyInputs ? inputs >= 1 : inputs == 1);
  }
  Require(tavlin::CheckTuning(line.m_options.m_settings).IsOk());
  return 0;
}
