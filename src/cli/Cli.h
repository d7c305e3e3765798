#pragma once
// tavlin-cli: the command-line face of the core, for scripts and batch work.
// Every command is one entry of a table that says what it takes; the command
// line is parsed into Options before anything runs, so parsing never touches a
// file. The --help texts (and the manual page) are made from the same tables,
// the tuning options from the core's tuning table. The commands run
// in-process, so the tests call them directly.

#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audio/AudioFile.h"
#include "decode/TuningSettings.h"
#include "device/LiveCapture.h"

namespace tavlin::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // the work ran but did not succeed (a bad record, ...)
inline constexpr int kExitUsage = 2;   // bad usage, or an unreadable or unaccepted file

struct Streams {
  std::FILE* m_out = stdout;
  std::FILE* m_err = stderr;
};

// Everything a command line can ask for.
struct Options {
  std::vector<std::string> m_inputs;
  std::string m_output;  // -o: a folder or a file, as the command says
  std::string m_log;     // --log
  std::string m_report;  // --report
  bool m_overwrite = false;
  bool m_showRecords = false;
  ChannelChoice m_channel = ChannelChoice::Auto;  // --channel
  TuningSettings m_settings;
  bool m_upperGiven = false;  // --volume-upper
  bool m_lowerGiven = false;  // --volume-lower
  std::string m_device;       // --device: a sound card's name; empty the system's default
  double m_seconds = 0;       // --seconds: how long a capture may last; 0 no limit
  double m_untilSilence = kDefaultSilenceSeconds;  // --until-silence; 0 never
  std::string m_master;                            // --master: the capture's FLAC file
  std::string m_disk;                              // --disk: a disk image the files also go onto
  bool m_plain = false;                            // --plain: FIAD files with a plain (V9T9) header
  std::string m_geometry;                          // --geometry
  std::string m_volume;                            // --volume: a new disk's volume name
  std::string m_name;                              // --name: the FIAD's name
  std::string m_top;                               // --top: the top of memory, as given
  bool m_tifiles = false;                          // --tifiles
  bool m_long = false;                             // --long
  bool m_protect = false;                          // --protect
  bool m_merge = false;                            // --merge
  bool m_link = false;                             // --link: hard-link the master into the bag
  bool m_verify = false;                           // --verify: check bags
  bool m_tree = false;                             // --tree: every recording under a folder
  int m_jobs = 0;                                  // --jobs: workers; 0 one per processor
  // encode: the tape's form, as given (checked by the command)
  std::string m_gap, m_rate, m_bits, m_format, m_level, m_polarity;
  std::string m_csw;  // --csw: the captured signal's pulses as a CSW file
};

// The workers --jobs asks for: as given, or one per processor when not.
int JobsWanted(const Options& options);

enum class Option {
  Output,
  Log,
  Report,
  Overwrite,
  ShowRecords,
  Channel,
  Device,
  Seconds,
  UntilSilence,
  Master,
  Disk,
  Plain,
  Geometry,
  Volume,
  Name,
  Top,
  Tifiles,
  Long,
  Protect,
  Merge,
  Link,
  Verify,
  Tree,
  Jobs,
  Gap,
  Rate,
  Bits,
  Format,
  Level,
  Polarity,
  Csw
};

// The help of --channel, the same for every command that reads a recording.
inline constexpr std::string_view kChannelHelp =
    "the channel of a recording of several: auto (the one with the most signal "
    "between 300 and 3000 Hz, the default), left, right (channels 1 and 2) or mix";

// The help of --disk, the same for decode and recover.
inline constexpr std::string_view kDiskHelp =
    "also put every file found onto the disk image IMAGE (a DSDD disk named after it is made "
    "when there is none); without -o no FIAD files are written";

// The help of --csw, the same for decode and recover.
inline constexpr std::string_view kCswHelp =
    "also keep the signal that was read as a CSW file (version 2, Z-RLE): the recording's "
    "pulses, for an archive beside the FIAD files";

// An option as one command offers it.
struct OptionUse {
  Option m_option;
  std::string_view m_value;  // "DIR", "FILE", "NAME", "ADDR"; empty for a switch
  std::string_view m_help;
};

enum class TuningUse {
  None,
  All,                // every field of the tuning table
  RecognitionMethod,  // only the recognition method (the wave shape to write)
};

struct Command {
  std::string_view m_name;
  std::string_view m_summary;      // one line for the tool's --help
  std::string_view m_synopsis;     // after "usage: tavlin-cli NAME "
  std::string_view m_description;  // paragraphs, each line ended by "\n"
  std::span<const OptionUse> m_options;
  TuningUse m_tuning = TuningUse::None;
  // What the operand is: "recording", "FIAD file", "file"; empty for a
  // command that takes none.
  std::string_view m_input;
  std::string_view m_missingOutput;  // the complaint when -o is required and missing
  std::string_view m_exitStatus;     // the closing paragraph of --help
  int (*m_run)(const Options& options, const Streams& io) = nullptr;
  bool m_manyInputs = false;  // takes several operands
};

// Every command of the tool, in the order --help lists them.
std::span<const Command* const> Commands();

// Commands named by two words ("disk list") form a group under the first;
// `tavlin-cli GROUP --help` lists them.
struct CommandGroup {
  std::string_view m_name;     // "disk"
  std::string_view m_summary;  // its line in the tool's --help
};
std::span<const CommandGroup> CommandGroups();
std::string GroupHelp(const CommandGroup& group);

// A command line taken apart.
struct CommandLine {
  const Command* m_command = nullptr;     // null: the tool's own help, or no command
  const CommandGroup* m_group = nullptr;  // a group named without one of its commands
  Options m_options;
  bool m_help = false;  // --help for the command (or the tool)
  std::string m_error;  // why the line is refused; empty when good
};

// Parses `tavlin-cli ARGS...` (argv[0] excluded). Opens no file.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

std::string ToolHelp();
std::string CommandHelp(const Command& command);
// The option lines of a command's help: "  -o DIR" and its text, one or more lines.
struct HelpEntry {
  std::string m_option;   // "-o DIR", "--skip-time N"
  std::string m_text;     // without line breaks
  bool m_tuning = false;  // one of the tuning table's fields
};
std::vector<HelpEntry> CommandOptions(const Command& command);

// Runs `tavlin-cli ARGS...` and returns the exit status.
int RunCli(const std::vector<std::string>& args, const Streams& io);

}  // namespace tavlin::cli
