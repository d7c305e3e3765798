#include "Cli.h"

#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <thread>

#include "Commands.h"
#include "Output.h"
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

constexpr std::array<OptionName, 31> kOptionNames = {{
    {Option::Output, "--output", "-o"},
    {Option::Log, "--log", ""},
    {Option::Report, "--report", ""},
    {Option::Overwrite, "--overwrite", ""},
    {Option::ShowRecords, "--show-records", ""},
    {Option::Channel, "--channel", ""},
    {Option::Device, "--device", ""},
    {Option::Seconds, "--seconds", ""},
    {Option::UntilSilence, "--until-silence", ""},
    {Option::Master, "--master", ""},
    {Option::Disk, "--disk", ""},
    {Option::Plain, "--plain", ""},
    {Option::Geometry, "--geometry", ""},
    {Option::Volume, "--volume", ""},
    {Option::Name, "--name", ""},
    {Option::Top, "--top", ""},
    {Option::Tifiles, "--tifiles", ""},
    {Option::Long, "--long", ""},
    {Option::Protect, "--protect", ""},
    {Option::Merge, "--merge", ""},
    {Option::Link, "--link", ""},
    {Option::Verify, "--verify", ""},
    {Option::Tree, "--tree", ""},
    {Option::Jobs, "--jobs", ""},
    {Option::Gap, "--gap", ""},
    {Option::Rate, "--rate", ""},
    {Option::Bits, "--bits", ""},
    {Option::Format, "--format", ""},
    {Option::Level, "--level", ""},
    {Option::Polarity, "--polarity", ""},
    {Option::Csw, "--csw", ""},
}};

constexpr std::array<CommandGroup, 1> kGroups = {{
    {"disk", "list, extract, add, delete, rename, create, check disk images"},
}};

// The switch an option without a value sets.
// "--top needs an address": what an option's value is.
// The longest a capture may be asked to last or to wait: a day.
constexpr double kMostSeconds = 86400;
// The most workers --jobs may ask for.
constexpr int kMostJobs = 256;

const OptionName& NameOf(Option option) {
  for (const OptionName& name : kOptionNames) {
    if (name.m_option == option) return name;
  }
  return kOptionNames[0];
}

// The switch an option sets, or null for an option that takes a value.
bool* SwitchOf(Option option, Options& options) {
  switch (option) {
    case Option::Overwrite:
      return &options.m_overwrite;
    case Option::ShowRecords:
      return &options.m_showRecords;
    case Option::Plain:
      return &options.m_plain;
    case Option::Tifiles:
      return &options.m_tifiles;
    case Option::Long:
      return &options.m_long;
    case Option::Protect:
      return &options.m_protect;
    case Option::Merge:
      return &options.m_merge;
    case Option::Link:
      return &options.m_link;
    case Option::Verify:
      return &options.m_verify;
    case Option::Tree:
      return &options.m_tree;
    default:
      return nullptr;
  }
}

// The text an option's value goes into.
std::string& ValueOf(Option option, Options& options) {
  switch (option) {
    case Option::Log:
      return options.m_log;
    case Option::Report:
      return options.m_report;
    case Option::Disk:
      return options.m_disk;
    case Option::Geometry:
      return options.m_geometry;
    case Option::Volume:
      return options.m_volume;
    case Option::Device:
      return options.m_device;
    case Option::Master:
      return options.m_master;
    case Option::Name:
      return options.m_name;
    case Option::Top:
      return options.m_top;
    case Option::Gap:
      return options.m_gap;
    case Option::Rate:
      return options.m_rate;
    case Option::Bits:
      return options.m_bits;
    case Option::Format:
      return options.m_format;
    case Option::Level:
      return options.m_level;
    case Option::Polarity:
      return options.m_polarity;
    case Option::Csw:
      return options.m_csw;
    default:
      return options.m_output;
  }
}

// What an option without its value lacks, by the value's name in --help.
std::string NeedsText(Option option, std::string_view value) {
  if (option == Option::Device) return "a device name";
  if (value == "DIR") return "a folder";
  if (value == "GEOMETRY") return "a geometry";
  if (value == "NAME") return "a name";
  if (value == "ADDR") return "an address";
  if (value == "SECONDS") return "a number of seconds";
  if (value == "HZ" || value == "N" || value == "DB") return "a number";
  if (value == "FORMAT") return "wav or flac";
  if (value == "normal|inverted") return "normal or inverted";
  return "a file name";
}

const CommandGroup* FindGroup(std::string_view name) {
  for (const CommandGroup& group : kGroups) {
    if (group.m_name == name) return &group;
  }
  return nullptr;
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

// A number of seconds from 0 to kMostSeconds ("10", "2.5").
std::optional<double> ParseSeconds(std::string_view text) {
  double value = 0.0;
  const char* end = text.data() + text.size();
  const auto [rest, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || rest != end || !std::isfinite(value) || value < 0 ||
      value > kMostSeconds) {
    return std::nullopt;
  }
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

bool IsLower(const TuningField& field) {
  return field.m_name == "volume-lower";
}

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
    if (!hundredths)
      return option + " takes " + RangeText(field) + " in hundredths, not '" + *value + "'";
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

bool IsHelp(std::string_view arg) {
  return arg == "--help" || arg == "-h";
}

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
  static const std::array<const Command*, 19> commands = {
      &DecodeCommand(),     &RecoverCommand(),    &ArchiveCommand(),     &ConvertCommand(),
      &EncodeCommand(),     &InfoCommand(),       &ListCommand(),        &DumpCommand(),
      &TokenizeCommand(),   &DiskListCommand(),   &DiskExtractCommand(), &DiskAddCommand(),
      &DiskDeleteCommand(), &DiskRenameCommand(), &DiskCreateCommand(),  &DiskCheckCommand(),
      &CaptureCommand(),    &PlayCommand(),       &DevicesCommand()};
  return commands;
}

std::span<const CommandGroup> CommandGroups() {
  return kGroups;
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
  size_t first = 1;  // the first argument after the command's name
  if (line.m_command == nullptr) {
    line.m_group = FindGroup(args[0]);
    if (line.m_group == nullptr) {
      line.m_error = "unknown command '" + args[0] + "'";
      return line;
    }
    if (args.size() < 2) {
      line.m_error = "which " + args[0] + " command?";
      return line;
    }
    if (IsHelp(args[1]) || args[1] == "help") {
      line.m_help = true;
      return line;
    }
    line.m_command = FindCommand(args[0] + " " + args[1]);
    if (line.m_command == nullptr) {
      line.m_error = "unknown command '" + args[0] + " " + args[1] + "'";
      return line;
    }
    line.m_group = nullptr;
    first = 2;
  }
  const Command& command = *line.m_command;
  Options& options = line.m_options;
  for (size_t k = first; k < args.size() && args[k] != "--"; ++k) {
    if (IsHelp(args[k])) {
      line.m_help = true;
      return line;
    }
  }

  bool optionsEnded = false;  // after "--" every argument is an operand (a file "-x.wav")
  for (size_t k = first; k < args.size(); ++k) {
    std::string arg = args[k];
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (optionsEnded) {
      if (command.m_input.empty()) {
        line.m_error = "'" + arg + "': " + std::string(command.m_name) + " takes no file";
        return line;
      }
      if (!options.m_inputs.empty() && !command.m_manyInputs) {
        line.m_error = "only one " + std::string(command.m_input) + ", please";
        return line;
      }
      options.m_inputs.push_back(arg);
      continue;
    }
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
      if (bool* on = SwitchOf(use->m_option, options)) {
        if (value) {
          line.m_error = arg + " takes no value";
          return line;
        }
        *on = true;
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
      if (use->m_option == Option::Seconds || use->m_option == Option::UntilSilence) {
        const std::optional<double> seconds = takeValue() ? ParseSeconds(*value) : std::nullopt;
        if (!seconds) {
          line.m_error = arg + " takes a number of seconds from 0 to 86400" +
                         (value ? ", not '" + *value + "'" : std::string());
          return line;
        }
        (use->m_option == Option::Seconds ? options.m_seconds : options.m_untilSilence) = *seconds;
        continue;
      }
      if (use->m_option == Option::Jobs) {
        const std::optional<int> jobs =
            takeValue() ? ParseWhole(*value, 1, kMostJobs) : std::nullopt;
        if (!jobs) {
          line.m_error = "--jobs takes a number from 1 to " + std::to_string(kMostJobs) +
                         (value ? ", not '" + *value + "'" : std::string());
          return line;
        }
        options.m_jobs = *jobs;
        continue;
      }
      if (!takeValue()) {
        line.m_error = arg + " needs " + NeedsText(use->m_option, use->m_value);
        return line;
      }
      ValueOf(use->m_option, options) = *value;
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
    if (command.m_input.empty()) {
      line.m_error = "'" + arg + "': " + std::string(command.m_name) + " takes no file";
      return line;
    }
    if (!options.m_inputs.empty() && !command.m_manyInputs) {
      line.m_error = "only one " + std::string(command.m_input) + ", please";
      return line;
    }
    options.m_inputs.push_back(arg);
  }

  if (options.m_inputs.empty() && !command.m_input.empty()) {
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
    if (command->m_name.find(' ') != std::string_view::npos) continue;  // in a group
    std::string name(command->m_name);
    name.resize(8, ' ');
    help += "  " + name + " " + std::string(command->m_summary) + "\n";
  }
  for (const CommandGroup& group : kGroups) {
    std::string name(group.m_name);
    name.resize(8, ' ');
    help += "  " + name + " " + std::string(group.m_summary) + "\n";
  }
  return help +
         "\n'tavlin-cli COMMAND --help' describes a command; 'tavlin-cli --version' names\n"
         "the version. '--' ends the options; an output named -, /dev/stdout, /dev/stderr\n"
         "or /dev/fd/N is written where that stream goes.\n";
}

std::string GroupHelp(const CommandGroup& group) {
  const std::string name(group.m_name);
  std::string help = "usage: tavlin-cli " + name + " COMMAND [ARGS...]\n\nCommands:\n";
  for (const Command* command : Commands()) {
    const std::string_view full = command->m_name;
    if (full.size() <= name.size() || full.substr(0, name.size() + 1) != name + " ") continue;
    std::string sub(full.substr(name.size() + 1));
    sub.resize(8, ' ');
    help += "  " + sub + " " + std::string(command->m_summary) + "\n";
  }
  return help + "\n'tavlin-cli " + name + " COMMAND --help' describes a command.\n";
}

namespace {

// A text asked for on standard output (--help, --version): written and
// checked like any other output.
int PrintAsked(const std::string& text, const Streams& io) {
  std::fputs(text.c_str(), io.m_out);
  return FinishStandardOutput("tavlin-cli", io) ? kExitOk : kExitFailed;
}

}  // namespace

int RunCli(const std::vector<std::string>& args, const Streams& io) {
  if (!args.empty() && args[0] == "--version") {
    return PrintAsked("tavlin-cli " + std::string(kTavlinVersion) + "\n", io);
  }
  const CommandLine line = ParseCommandLine(args);
  if (line.m_command == nullptr && line.m_group != nullptr) {
    if (line.m_help) return PrintAsked(GroupHelp(*line.m_group), io);
    std::fprintf(io.m_err, "tavlin-cli: %s\n\n%s", line.m_error.c_str(),
                 GroupHelp(*line.m_group).c_str());
    return kExitUsage;
  }
  if (line.m_command == nullptr) {
    if (line.m_help) return PrintAsked(ToolHelp(), io);
    if (!args.empty()) std::fprintf(io.m_err, "tavlin-cli: %s\n\n", line.m_error.c_str());
    std::fputs(ToolHelp().c_str(), io.m_err);
    return kExitUsage;
  }
  const Command& command = *line.m_command;
  if (line.m_help) return PrintAsked(CommandHelp(command), io);
  if (!line.m_error.empty()) {
    std::fprintf(io.m_err, "tavlin-cli %s: %s\n\n%s", std::string(command.m_name).c_str(),
                 line.m_error.c_str(), CommandHelp(command).c_str());
    return kExitUsage;
  }
  return command.m_run(line.m_options, io);
}

int JobsWanted(const Options& options) {
  return options.m_jobs > 0 ? options.m_jobs
                            : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

}  // namespace tavlin::cli
