// tavlin-cli archive: recordings as BagIt bags (the recording untouched, its
// files with their verdicts, the signal copy, the tape map, the report), the
// check of bags made before, and a whole tree of recordings at once.

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>

#include "Commands.h"
#include "Output.h"
#include "archive/Archive.h"
#include "archive/ArchiveTree.h"
#include "archive/Bag.h"
#include "core/TimeLeft.h"
#include "session/PlayCommand.h"

namespace tavlin::cli {

namespace {

namespace fs = std::filesystem;

constexpr int kBarWidth = 30;

// The bar on standard error when it is a terminal: "[####....] 12/20  1:05 left".
class TreeBar {
 public:
  explicit TreeBar(const Streams& io)
      : m_io(io), m_shown(::isatty(::fileno(io.m_err)) != 0), m_start(Clock::now()) {}
  void Draw(const TreeProgress& progress) {
    if (!m_shown) return;
    const double fraction = std::clamp(progress.m_fraction, 0.0, 1.0);
    const int filled = static_cast<int>(fraction * kBarWidth);
    const double elapsed = std::chrono::duration<double>(Clock::now() - m_start).count();
    const std::optional<double> seconds = TimeLeftSeconds(fraction, elapsed);
    const std::string left = seconds ? "  " + ClockText(*seconds) + " left" : std::string();
    std::fprintf(m_io.m_err, "\rArchiving [%s%s] %zu/%zu%s\033[K", std::string(filled, '#').c_str(),
                 std::string(kBarWidth - filled, '.').c_str(), progress.m_done, progress.m_total,
                 left.c_str());
    std::fflush(m_io.m_err);
    m_drawn = true;
  }
  void Clear() {
    if (!m_drawn) return;
    std::fputs("\r\033[K", m_io.m_err);
    std::fflush(m_io.m_err);
  }

 private:
  using Clock = std::chrono::steady_clock;
  const Streams& m_io;
  bool m_shown;
  bool m_drawn = false;
  Clock::time_point m_start;
};

// What one bag holds, in lines for standard output.
void PrintResult(const std::string& recording, const ArchiveResult& result, const Streams& io) {
  std::fprintf(io.m_out, "%s -> %s: %s\n", Printable(recording).c_str(),
               Printable(result.m_bag).c_str(), ArchiveHeadline(result).c_str());
  for (const ArchivedFile& file : result.m_files) {
    std::fprintf(io.m_out, "  %s\n", ArchivedFileLine(file).c_str());
  }
}

int Verify(const Command& command, const Options& options, const Streams& io) {
  int status = kExitOk;
  for (const std::string& bag : options.m_inputs) {
    const BagCheck check = CheckBag(bag);
    if (!check.m_readable) {
      Complain(command, check.m_readable.Message(), io);
      status = kExitUsage;
      continue;
    }
    if (check.Valid()) {
      std::fprintf(io.m_out, "%s: valid\n", Printable(bag).c_str());
      continue;
    }
    std::fprintf(io.m_out, "%s: changed\n", Printable(bag).c_str());
    for (const std::string& change : check.m_changes) {
      std::fprintf(io.m_out, "  %s\n", Printable(change).c_str());
    }
    status = std::max(status, kExitFailed);
  }
  if (!FinishStandardOutput(command, io)) status = std::max(status, kExitFailed);
  return status;
}

int Tree(const Command& command, const Options& options, const ArchiveSettings& settings,
         const Streams& io) {
  if (options.m_inputs.size() != 1) {
    Complain(command, "--tree takes one folder of recordings", io);
    return kExitUsage;
  }
  std::vector<TreeEntry> entries;
  if (Outcome found = FindRecordings(options.m_inputs.front(), options.m_output, entries); !found) {
    Complain(command, found.Message(), io);
    return kExitUsage;
  }
  if (!PrepareFolder(command, options.m_output, io)) return kExitUsage;
  const std::string csv = (fs::path(options.m_output) / "summary.csv").string();
  const std::string text = (fs::path(options.m_output) / "summary.txt").string();
  const int jobs = JobsWanted(options);
  TreeBar bar(io);
  const std::vector<TreeRow> rows =
      ArchiveTree(entries, settings, jobs, [&](const TreeProgress& p) { bar.Draw(p); });
  bar.Clear();
  int status = kExitOk;
  for (const TreeRow& row : rows) {
    if (row.m_status == TreeStatus::Failed) {
      Complain(command, "'" + row.m_entry.m_recording + "': " + row.m_message, io);
      status = std::max(status, row.m_unreadable ? kExitUsage : kExitFailed);
    } else if (row.m_files == 0 || row.m_verified < row.m_files || !row.m_message.empty()) {
      status = std::max(status, kExitFailed);
    }
  }
  const std::string table = TreeSummaryText(rows);
  std::fputs(table.c_str(), io.m_out);
  // The summaries describe this run: they are replaced every time.
  Options replace = options;
  replace.m_overwrite = true;
  status = std::max(status, WriteOutput(command, csv, TreeSummaryCsv(rows), replace, io));
  status = std::max(status, WriteOutput(command, text, table, replace, io));
  if (!FinishStandardOutput(command, io)) status = std::max(status, kExitFailed);
  return status;
}

int RunArchive(const Options& options, const Streams& io) {
  const Command& command = ArchiveCommand();
  if (options.m_verify) {
    if (options.m_tree || options.m_link || !options.m_output.empty()) {
      Complain(command, "--verify checks bags; it takes no -o, --tree or --link", io);
      return kExitUsage;
    }
    return Verify(command, options, io);
  }
  if (options.m_output.empty()) {
    Complain(command, "where to? -o DIR names the folder for the bags", io);
    return kExitUsage;
  }
  ArchiveSettings settings;
  settings.m_channel = options.m_channel;
  settings.m_link = options.m_link;
  settings.m_replace = options.m_overwrite;
  if (options.m_tree) return Tree(command, options, settings, io);

  // Two recordings of one name would share a bag: refused before any work.
  std::map<std::string, std::string> names;
  for (const std::string& input : options.m_inputs) {
    const std::string bag = (fs::path(options.m_output) / BagName(input)).string();
    if (!names.emplace(bag, input).second) {
      Complain(command,
               "'" + names[bag] + "' and '" + input + "' would both be archived as '" + bag +
                   "'; rename one",
               io);
      return kExitUsage;
    }
  }
  if (!PrepareFolder(command, options.m_output, io)) return kExitUsage;
  int status = kExitOk;
  TreeBar bar(io);
  TreeProgress progress{0, options.m_inputs.size(), 0};
  for (const std::string& input : options.m_inputs) {
    const std::string bag = (fs::path(options.m_output) / BagName(input)).string();
    const ArchiveResult result = ArchiveRecording(input, bag, settings, [&](double fraction) {
      progress.m_fraction =
          (progress.m_done + std::clamp(fraction, 0.0, 1.0)) / double(progress.m_total);
      bar.Draw(progress);
      return true;
    });
    ++progress.m_done;
    bar.Clear();
    if (!result.m_outcome) {
      Complain(command,
               "'" + input + "': " + result.m_outcome.Message() +
                   (result.m_exists && !options.m_overwrite ? " (--overwrite replaces it)" : ""),
               io);
      status = std::max(status, result.m_exists || result.m_unreadable ? kExitUsage : kExitFailed);
      continue;
    }
    PrintResult(input, result, io);
    if (!result.m_damage.empty()) Complain(command, "'" + input + "': " + result.m_damage, io);
    if (!result.AllVerified()) status = std::max(status, kExitFailed);
  }
  if (!FinishStandardOutput(command, io)) status = std::max(status, kExitFailed);
  return status;
}

constexpr std::array<OptionUse, 7> kOptions = {{
    {Option::Output, "DIR", "the folder the bags are written into (not with --verify)"},
    {Option::Link, "",
     "put the recording into the bag as a hard link instead of a copy (the bag must be on "
     "the recording's file system)"},
    {Option::Verify, "",
     "check the bags named instead: every checksum, the Payload-Oxum, no file missing or "
     "added; say what changed"},
    {Option::Tree, "",
     "archive every recording under the one folder given, into the same folders under DIR; "
     "bags that check are skipped, half-written ones redone"},
    {Option::Jobs, "N", "with --tree: archive N recordings at once (default: one per processor)"},
    {Option::Overwrite, "", "replace bags that are already there"},
    {Option::Channel, "CHANNEL", kChannelHelp},
}};

}  // namespace

const Command& ArchiveCommand() {
  static const Command command{
      "archive",
      "keep recordings as verified, self-describing BagIt bags",
      "RECORDING... -o DIR [--link] [--overwrite] [--channel CHANNEL] | --tree IN -o DIR "
      "[--jobs N] | --verify BAG...",
      "Writes one BagIt bag (version 1.0) for each recording, DIR/NAME after the\n"
      "recording's name. The bag holds data/master/ (the recording exactly as\n"
      "given, copied with its time, or hard-linked with --link), data/files/ (each\n"
      "file found as a TIFILES FIAD, with its listing for a BASIC program or its\n"
      "dump for any other file), data/signal.csw (the signal's pulses as the\n"
      "decoder read them, CSW v2), data/tape-map.png and data/report.json (per\n"
      "file and record: status, chance of being wrong, repaired bits, place in\n"
      "seconds, the copies used; the program's check word; the decoder, its\n"
      "version and settings), and bag-info.txt with the Bagging-Date, the\n"
      "Payload-Oxum, a description and the coding history, manifest-sha256.txt\n"
      "and tagmanifest-sha256.txt. A file is verified, and named TAPEn [!], only\n"
      "when every record was accepted and the FIAD, written as a tape and read\n"
      "again, gives the same bytes; otherwise it is bad, TAPEn [b], and the\n"
      "output names its records. A bag is written under a hidden name and renamed\n"
      "when complete.\n"
      "\n"
      "Without Tavlin, 'sha256sum -c manifest-sha256.txt' and\n"
      "'sha256sum -c tagmanifest-sha256.txt' inside a bag check it.\n"
      "\n"
      "With --tree, every recording under IN (hidden files and DIR itself passed\n"
      "over) is archived in parallel, with the time left on a terminal; run it\n"
      "again after an interruption and it goes on. The summary is printed and\n"
      "written as DIR/summary.txt and DIR/summary.csv.\n",
      kOptions,
      TuningUse::None,
      "recording or bag",
      "",
      "Exit status: 0 every file of every recording verified (or every bag valid\n"
      "with --verify), 1 a file bad, no file found, a recording that breaks off, a\n"
      "bag that changed, or an output that could not be written, 2 bad usage, a\n"
      "recording that cannot be read, no bag where one is named, or a bag already\n"
      "there.\n",
      RunArchive,
      true};
  return command;
}

}  // namespace tavlin::cli
