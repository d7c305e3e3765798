#include "Cli.h"

#include <array>
#include <charconv>
#include <cmath>
#include <optional>

#include "Commands.h"
#include "TavlinVersion.h"
#include "decode/TuningFields.h"

namespace tavlin::cli {

namespace {

constexpr int kHelpColumn = 32;  // where an option's text starts in --help
constexpr int kHelpWidth = 78;

struct OptionName {
  Option m_option;
  std::string_view m_long;
  std::string_view m_short;
};

constexpr std::array<OptionName, 6> kOptionNames = {{
    {Option::Output, "--output", "-o"},
    {Option::Log, "--log", ""},
    {Option::Report, "--report", ""},
    {Option::Overwrite, "--overwrite", ""},
    {Option::ShowRecords, "--show-records", ""},
    {Option::Channel, "--channel", ""},
}};

const OptionName& NameOf(Option option) {
  for (const OptionName& name : kOptionNames) {
    if (name.m_option == option) return name;
  }
  return kOptionNames[0];
}

bool AcceptsTuning(const Command& command, const TuningField& field) {
  switch (command.m_tuning) {
    case TuningUse::All:
      return true;
    case TuningUse::RecognitionMethod:
      return field.m_name == "recognition-method";
    case TuningUse::None:
      break;
  }
  return false;
}

// A whole number in [low, high].
std::optional<int> ParseWhole(std::string_view text, int low, int high) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [rest, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || rest != end || value < low || value > high) return std::nullopt;
  return value;
}

// A volume level written as a decimal (0.9, 1.25; -0.9 for the lower level)
// to the whole hundredths the Tuning dialog's spin holds.
std::optional<int> ParseHundredths(std::string_view text, bool lower, int high) {
  double value = 0.0;
  const char* end = text.data() + text.size();
  const auto [rest, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || rest != end || !std::isfinite(value)) return std::nullopt;
  if (lower) value = -value;
  const double hundredths = value * 100.0;
  const double whole = std::round(hundredths);
  if (std::fabs(hundredths - whole) > 1e-6 || whole < 0.0 || whole > high) return std::nullopt;
  return static_cast<int>(whole);
}

std::string LevelText(int hundredths, bool lower) {
  char text[16];
  std::snprintf(text, sizeof text, "%s%d.%02d", lower && hundredths != 0 ? "-" : "",
                hundredths / 100, hundredths % 100);
  return text;
}

bool IsLower(const TuningField& field) { return field.m_name == "volume-lower"; }

std::string RangeText(const TuningField& field) {
  if (field.m_unit != TuningUnit::Hundredths) {
    return std::to_string(field.m_minimum) + " to " + std::to_string(field.m_maximum);
  }
  const bool lower = IsLower(field);
  return lower ? LevelText(field.m_maximum, true) + " to " + LevelText(field.m_minimum, false)
               : LevelText(field.m_minimum, false) + " to " + LevelText(field.m_maximum, false);
}

// Sets a tuning field from its text; the complaint when it is refused.
std::optional<std::string> ApplyTuning(const TuningField& field, const std::string& option,
                                       const std::optional<std::string>& value, Options& options) {
  if (!value) return option + " needs a number from " + RangeText(field);
  if (field.m_unit == TuningUnit::Hundredths) {
    const bool lower = IsLower(field);
    const std::optional<int> hundredths = ParseHundredths(*value, lower, field.m_maximum);
    if (!hundredths) return option + " takes " + RangeText(field) + " in hundredths, not '" + *value + "'";
    field.m_set(options.m_settings, *hundredths);
    (lower ? options.m_lowerGiven : options.m_upperGiven) = true;
    return std::nullopt;
  }
  const std::optional<int> number = ParseWhole(*value, field.m_minimum, field.m_maximum);
  if (!number) return option + " takes " + RangeText(field) + ", not '" + *value + "'";
  field.m_set(options.m_settings, *number);
  return std::nullopt;
}

const Command* FindCommand(std::string_view name) {
  for (const Command* command : Commands()) {
    if (command->m_name == name) return command;
  }
  return nullptr;
}

bool IsHelp(std::string_view arg) { return arg == "--help" || arg == "-h"; }

// The option's text of a tuning field in --help.
std::string TuningHelp(const TuningField& field) {
  switch (field.m_unit) {
    case TuningUnit::Whole:
      return std::to_string(field.m_minimum) + ".." + std::to_string(field.m_maximum) + " " +
             std::string(field.m_summary) + " [" + std::to_string(field.Default()) + "]";
    case TuningUnit::Choice: {
      std::string text = std::string(field.m_summary) + ":";
      for (size_t i = 0; i < field.m_choices.size(); ++i) {
        text += " " + std::to_string(i + 1) + " " + std::string(field.m_choices[i]);
        text += i + 1 < field.m_choices.size() ? "," : "";
      }
      return text + " [" + std::to_string(field.Default()) + "]";
    }
    case TuningUnit::Hundredths: {
      const bool lower = IsLower(field);
      const std::string range =
          lower ? LevelText(field.m_maximum, true) + ".." + LevelText(field.m_minimum, false)
                : LevelText(field.m_minimum, false) + ".." + LevelText(field.m_maximum, false);
      return range + ", " + std::string(field.m_summary) + "; give both levels";
    }
  }
  return {};
}

// "  OPTION   text" with the text wrapped at the help width.
void AppendEntry(std::string& help, const HelpEntry& entry) {
  std::string line = "  " + entry.m_option;
  if (static_cast<int>(line.size()) >= kHelpColumn) {
    help += line + "\n";
    line.clear();
  }
  line.resize(kHelpColumn, ' ');
  size_t at = 0;
  const std::string& text = entry.m_text;
  while (at < text.size()) {
    const size_t room = static_cast<size_t>(kHelpWidth - kHelpColumn);
    size_t end = text.size();
    if (end - at > room) {
      end = text.rfind(' ', at + room);
      if (end == std::string::npos || end <= at) end = at + room;
    }
    line += text.substr(at, end - at);
    help += line + "\n";
    line.assign(kHelpColumn, ' ');
    at = end;
    while (at < text.size() && text[at] == ' ') ++at;
  }
}

}  // namespace

std::span<const Command* const> Commands() {
  static const std::array<const Command*, 7> commands = {
      &DecodeCommand(), &RecoverCommand(), &ConvertCommand(), &EncodeCommand(),
      &InfoCommand(),   &ListCommand(),    &DumpCommand()};
  return commands;
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  if (args.empty()) {
    line.m_error = "which command?";
    return line;
  }
  if (IsHelp(args[0]) || args[0] == "help") {
    line.m_help = true;
    return line;
  }
  line.m_command = FindCommand(args[0]);
  if (line.m_command == nullptr) {
    line.m_error = "unknown command '" + args[0] + "'";
    return line;
  }
  const Command& command = *line.m_command;
  Options& options = line.m_options;
  for (size_t k = 1; k < args.size(); ++k) {
    if (IsHelp(args[k])) {
      line.m_help = true;
      return line;
    }
  }

  for (size_t k = 1; k < args.size(); ++k) {
    std::string arg = args[k];
    std::optional<std::string> value;
    if (arg.starts_with("--") && arg.find('=') != std::string::npos) {
      value = arg.substr(arg.find('=') + 1);
      arg.resize(arg.find('='));
    }
    const auto takeValue = [&] {
      if (!value && k + 1 < args.size()) value = args[++k];
      return value.has_value();
    };

    const OptionUse* use = nullptr;
    for (const OptionUse& candidate : command.m_options) {
      const OptionName& name = NameOf(candidate.m_option);
      if (arg == name.m_long || (!name.m_short.empty() && arg == name.m_short)) use = &candidate;
    }
    if (use != nullptr) {
      if (use->m_value.empty()) {
        if (value) {
          line.m_error = arg + " takes no value";
          return line;
        }
        (use->m_option == Option::Overwrite ? options.m_overwrite : options.m_showRecords) = true;
        continue;
      }
      if (use->m_option == Option::Channel) {
        const std::optional<ChannelChoice> channel =
            takeValue() ? ParseChannelChoice(*value) : std::nullopt;
        if (!channel) {
          line.m_error = "--channel takes left, right, mix or auto" +
                         (value ? ", not '" + *value + "'" : std::string());
          return line;
        }
        options.m_channel = *channel;
        continue;
      }
      if (!takeValue()) {
        line.m_error = arg + (use->m_value == "DIR" ? " needs a folder" : " needs a file name");
        return line;
      }
      switch (use->m_option) {
        case Option::Output: options.m_output = *value; break;
        case Option::Log: options.m_log = *value; break;
        default: options.m_report = *value; break;
      }
      continue;
    }
    const TuningField* field = arg.starts_with("--") ? FindTuningField(arg.substr(2)) : nullptr;
    if (field != nullptr && AcceptsTuning(command, *field)) {
      takeValue();
      if (auto refused = ApplyTuning(*field, arg, value, options)) {
        line.m_error = *refused;
        return line;
      }
      continue;
    }
    if (arg.size() > 1 && arg[0] == '-') {
      line.m_error = "unknown option '" + arg + "'";
      return line;
    }
    if (!options.m_inputs.empty() && !command.m_manyInputs) {
      line.m_error = "only one " + std::string(command.m_input) + ", please";
      return line;
    }
    options.m_inputs.push_back(arg);
  }

  if (options.m_inputs.empty()) {
    line.m_error = "which " + std::string(command.m_input) + "?";
  } else if (!command.m_missingOutput.empty() && options.m_output.empty()) {
    line.m_error = std::string(command.m_missingOutput);
  } else if (options.m_upperGiven != options.m_lowerGiven) {
    line.m_error = "give --volume-upper and --volume-lower together";
  }
  // Levels given on the command line take the place of the measured ones.
  if (options.m_upperGiven && options.m_lowerGiven) options.m_settings.m_autoVolume = false;
  return line;
}

std::vector<HelpEntry> CommandOptions(const Command& command) {
  std::vector<HelpEntry> entries;
  for (const OptionUse& use : command.m_options) {
    const OptionName& name = NameOf(use.m_option);
    std::string option(name.m_short.empty() ? name.m_long : name.m_short);
    if (!use.m_value.empty()) option += " " + std::string(use.m_value);
    entries.push_back({option, std::string(use.m_help)});
  }
  for (const TuningField& field : TuningFields()) {
    if (!AcceptsTuning(command, field)) continue;
    const char* value = field.m_unit == TuningUnit::Hundredths ? " X" : " N";
    entries.push_back({"--" + std::string(field.m_name) + value, TuningHelp(field), true});
  }
  return entries;
}

std::string CommandHelp(const Command& command) {
  std::string help = "usage: tavlin-cli " + std::string(command.m_name) + " " +
                     std::string(command.m_synopsis) + "\n\n" + std::string(command.m_description);
  const std::vector<HelpEntry> entries = CommandOptions(command);
  if (!entries.empty()) help += "\n";
  bool tuning = false;
  for (const HelpEntry& entry : entries) {
    if (entry.m_tuning && !tuning && command.m_tuning == TuningUse::All) {
      help += "\nTuning, as the Tuning dialog offers it (defaults in brackets):\n";
      tuning = true;
    }
    AppendEntry(help, entry);
  }
  return help + "\n" + std::string(command.m_exitStatus);
}

std::string ToolHelp() {
  std::string help =
      "usage: tavlin-cli COMMAND [ARGS...]\n"
      "\n"
      "Converts TI-99/4A cassette recordings and FIAD files.\n"
      "\n"
      "Commands:\n";
  for (const Command* command : Commands()) {
    std::string name(command->m_name);
    name.resize(8, ' ');
    help += "  " + name + " " + std::string(command->m_summary) + "\n";
  }
  return help +
         "\n'tavlin-cli COMMAND --help' describes a command; 'tavlin-cli --version' names\n"
         "the version.\n";
}

int RunCli(const std::vector<std::string>& args, const Streams& io) {
  if (!args.empty() && args[0] == "--version") {
    std::fprintf(io.m_out, "tavlin-cli %s\n", kTavlinVersion);
    return kExitOk;
  }
  const CommandLine line = ParseCommandLine(args);
  if (line.m_command == nullptr) {
    if (line.m_help) {
      std::fputs(ToolHelp().c_str(), io.m_out);
      return kExitOk;
    }
    if (!args.empty()) std::fprintf(io.m_err, "tavlin-cli: %s\n\n", line.m_error.c_str());
    std::fputs(ToolHelp().c_str(), io.m_err);
    return kExitUsage;
  }
  const Command& command = *line.m_command;
  if (line.m_help) {
    std::fputs(CommandHelp(command).c_str(), io.m_out);
    return kExitOk;
  }
  if (!line.m_error.empty()) {
    std::fprintf(io.m_err, "tavlin-cli %s: %s\n\n%s", std::string(command.m_name).c_str(),
                 line.m_error.c_str(), CommandHelp(command).c_str());
    return kExitUsage;
  }
  return command.m_run(line.m_options, io);
}

}  // namespace tavlin::cli
