// tavlin-cli recover: one or more recordings read by the Recover decoder, each
// file found written as a FIAD, with a report of how every record was read (as
// text on standard output, and with --report as JSON for scripts).

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "Commands.h"
#include "ConsoleHost.h"
#include "DiskOutput.h"
#include "Output.h"
#include "TavlinVersion.h"
#include "archive/RecoverJson.h"
#include "core/OutputTarget.h"
#include "fiad/FiadFile.h"
#include "session/OpenCommand.h"
#include "session/RecoverCommand.h"
#include "session/SaveAll.h"
#include "session/Session.h"
#include "session/SignalCsw.h"

namespace tavlin::cli {

namespace {

namespace fs = std::filesystem;

struct InputReport {
  std::string m_path;
  std::string m_error;  // the input could not be read or written
  RecoverResult m_result;
  std::vector<std::string> m_fiads;  // the FIAD file of each file found ("" not stored)
};

std::string ReportJson(const std::vector<InputReport>& inputs) {
  Json list = Json::array();
  for (const InputReport& input : inputs) {
    Json entry = Json::object();
    PutJsonName(entry, "path", input.m_path);
    if (!input.m_error.empty()) {
      PutJsonName(entry, "error", input.m_error);
      list.push_back(std::move(entry));
      continue;
    }
    Json files = Json::array();
    const std::vector<RecoveredFile>& found = input.m_result.m_tape.m_files;
    const int cut = CutShortFileOf(input.m_result).m_file;
    for (size_t f = 0; f < found.size(); ++f) {
      Json file = Json::object();
      PutJsonName(file, "name", input.m_result.m_names[f]);
      PutJsonName(file, "fiad", input.m_fiads[f]);
      // False for the file the recording ends inside.
      file["complete"] = static_cast<int>(f) != cut;
      Json records = Json::array();
      for (size_t r = 0; r < found[f].m_records.size(); ++r) {
        records.push_back(RecordJson(static_cast<int>(r + 1), found[f].m_records[r]));
      }
      file["records"] = std::move(records);
      files.push_back(std::move(file));
    }
    entry["files"] = std::move(files);
    // What the audio layer found wrong with the recording, or null.
    const std::string& damage = input.m_result.m_damage;
    entry["damage"] = damage.empty() ? Json(nullptr) : Json(damage);
    list.push_back(std::move(entry));
  }
  Json report = Json::object();
  report["inputs"] = std::move(list);
  return JsonText(report);
}

// One recording: read, checked, written. The exit status it earns; with
// `stop` set the command goes no further.
int RecoverOne(const Command& command, const Options& options, const fs::path& folder,
               const Streams& io, InputReport& report, bool& stop) {
  // The formats decide what the input is; a recording is then read by Recover,
  // which says why one it cannot use is refused.
  if (const OpenResult opened = TestOpenFile(report.m_path); opened.m_kind == OpenKind::Fiad) {
    report.m_error = "it is " + TiFilesNoun(opened) + ", not a recording";
    Complain(command, "'" + report.m_path + "': " + report.m_error, io);
    return kExitUsage;
  }
  const std::unique_ptr<Session> session = CreateSession();
  // A report written to standard output is not mixed with the text one.
  ConsoleHost host(io, !IsStandardOutput(options.m_report));
  report.m_result = RecoverRecording(*session, host, report.m_path, options.m_channel);
  host.ClearBar();
  if (!report.m_result.m_outcome) {
    report.m_error = report.m_result.m_outcome.Message();
    Complain(command, "'" + report.m_path + "': " + report.m_error, io);
    return kExitUsage;
  }
  // Every output is checked before any is written, as decode does.
  const bool fiadFiles = WritesFiadFiles(options);
  const std::vector<std::string>& names = report.m_result.m_names;
  for (const std::string& name : names) {
    report.m_fiads.push_back(name.empty() || !fiadFiles ? std::string()
                                                        : (folder / (name + ".FIAD")).string());
  }
  for (const std::string& fiad : report.m_fiads) {
    if (fiad.empty()) continue;
    if (!options.m_report.empty() && SameFile(options.m_report, fiad)) {
      Complain(command,
               "'" + options.m_report + "' is one of the FIAD files written; choose another report",
               io);
      stop = true;
      return kExitUsage;
    }
    if (!CheckOutput(command, fiad, options, io)) {
      report.m_error = "'" + fiad + "' could not be written";
      return kExitUsage;
    }
  }
  if (fiadFiles && !PrepareFolder(command, folder.string(), io)) {
    report.m_error = "'" + folder.string() + "' cannot be written to";
    return kExitUsage;
  }
  if (!options.m_disk.empty()) {
    std::vector<Fiad> found;
    for (const std::string& name : names) {
      if (!name.empty())
        found.push_back(session->m_fiads.m_slots[FindSlotByName(session->m_fiads, name)].m_fiad);
    }
    if (!found.empty()) {
      if (const int onDisk = PutOnDiskOutput(command, found, options, io); onDisk != kExitOk) {
        report.m_error = "'" + options.m_disk + "' could not take the files";
        return onDisk;
      }
    }
  }
  int status = report.m_result.AllGood() ? kExitOk : kExitFailed;
  // A recording that breaks off is said on standard error too, as decode
  // says it; one that could not be read to its end is an unreadable file
  // (its files found before are written all the same).
  if (!report.m_result.m_damage.empty()) {
    Complain(command, "'" + report.m_path + "': " + report.m_result.m_damage, io);
  }
  // A recording that ends inside a file: which, and what of it is missing.
  if (const std::string cut = CutShortText(report.m_result, report.m_path); !cut.empty()) {
    Complain(command, cut, io);
  }
  if (report.m_result.m_readFailed) status = kExitUsage;
  for (size_t f = 0; f < names.size(); ++f) {
    if (names[f].empty()) {
      status = std::max(status, kExitFailed);  // the FIAD list was full
      continue;
    }
    if (!fiadFiles) continue;
    const int slot = FindSlotByName(session->m_fiads, names[f]);
    status = std::max(
        status, WriteOutput(command, report.m_fiads[f],
                            FiadFileBytes(session->m_fiads.m_slots[slot].m_fiad), options, io));
  }
  return status;
}

int RunRecover(const Options& options, const Streams& io) {
  const Command& command = RecoverCommand();
  const std::string outDir = options.m_output.empty() ? "." : options.m_output;
  const bool several = options.m_inputs.size() > 1;
  if (!options.m_disk.empty() && several) {
    Complain(command, "--disk takes the files of one recording; give one", io);
    return kExitUsage;
  }
  // Several inputs each get a folder named after them, made safe as Save All
  // makes its file names (a recording named "...wav" must not write into the
  // folder above DIR); two of one name would write into the same folder.
  std::vector<fs::path> folders;
  std::map<std::string, std::string> stems;
  for (const std::string& input : options.m_inputs) {
    if (!several) {
      folders.emplace_back(outDir);
      continue;
    }
    const std::string stem = SafeFileName(fs::path(input).stem().string());
    folders.push_back(fs::path(outDir) / stem);
    if (!stems.emplace(stem, input).second) {
      Complain(command,
               "'" + stems[stem] + "' and '" + input + "' would both be written to '" +
                   folders.back().string() + "'; rename one",
               io);
      return kExitUsage;
    }
  }
  if (!options.m_report.empty() && !CheckOutput(command, options.m_report, options, io)) {
    return kExitUsage;
  }
  if (!CheckDiskOutput(command, options, io)) return kExitUsage;
  if (!options.m_csw.empty()) {
    if (options.m_inputs.size() != 1) {
      Complain(command, "--csw keeps the signal of one recording; give one", io);
      return kExitUsage;
    }
    if (!CheckOutput(command, options.m_csw, options, io)) return kExitUsage;
  }
  const bool fiadFiles = WritesFiadFiles(options);
  if (fiadFiles && !PrepareFolder(command, outDir, io)) return kExitUsage;

  std::vector<InputReport> reports;
  int status = kExitOk;
  for (size_t i = 0; i < options.m_inputs.size(); ++i) {
    InputReport report;
    report.m_path = options.m_inputs[i];
    bool stop = false;
    status = std::max(status, RecoverOne(command, options, folders[i], io, report, stop));
    if (stop) return status;
    reports.push_back(std::move(report));
  }
  if (!FinishStandardOutput(command, io)) status = std::max(status, kExitFailed);
  if (!options.m_csw.empty()) {
    // The signal Recover read, at the recording's own rate.
    std::unique_ptr<ScratchFile> csw;
    const Outcome made = SignalCsw(options.m_inputs.front(), nullptr, options.m_channel,
                                   "Tavlin " + std::string(kTavlinVersion), csw);
    if (!made) {
      Complain(command, "cannot write the CSW file '" + options.m_csw + "': " + made.Message(), io);
      status = std::max(status, kExitFailed);
    } else {
      status = std::max(status, WriteOutput(command, options.m_csw, *csw, options, io));
    }
  }
  if (!options.m_report.empty()) {
    status =
        std::max(status, WriteOutput(command, options.m_report, ReportJson(reports), options, io));
  }
  return status;
}

constexpr std::array<OptionUse, 6> kOptions = {{
    {Option::Output, "DIR", "the folder for the FIAD files (default .)"},
    {Option::Disk, "IMAGE", kDiskHelp},
    {Option::Report, "FILE.json", "also write the report as JSON"},
    {Option::Csw, "FILE", kCswHelp},
    {Option::Overwrite, "",
     "replace FIAD files, files on the disk and a report that are already there"},
    {Option::Channel, "CHANNEL", kChannelHelp},
}};

}  // namespace

const Command& RecoverCommand() {
  static const Command command{
      "recover",
      "read worn or noisy recordings with the Recover decoder",
      "RECORDING... [-o DIR] [--disk IMAGE] [--report FILE.json] [--csw FILE] [--overwrite] "
      "[--channel CHANNEL]",
      "Reads each recording at its own sample rate (8000 Hz or more) with the\n"
      "decoder for worn, noisy and real tapes, which follows speed drift and\n"
      "flutter, weighs every bit, and combines and repairs a record's two copies\n"
      "against its checksum. A record is called good only when the chance that it\n"
      "is wrong is below one in ten thousand; otherwise it is BAD and its best\n"
      "guess is kept. Every file found is written as DIR/TAPE1.FIAD, TAPE2, ...;\n"
      "with several recordings, into DIR/NAME/ after each recording's name. With\n"
      "--disk IMAGE (one recording) the files go onto that disk image instead, or\n"
      "as well when -o is given; the JSON report then names no FIAD file.\n"
      "\n"
      "The report on standard output has a line per file and a line per record\n"
      "not read cleanly from copy A. The JSON report has the shape\n"
      "  {\"inputs\":[{\"path\":...,\"files\":[{\"name\":\"TAPE1\",\"fiad\":...,\n"
      "    \"complete\":true,\"records\":[{\"record\":1,\"status\":\"ok\",\n"
      "    \"repaired_bits\":0,\"p_wrong\":1e-09,\"seconds\":12.34}]}],\"damage\":null}]}\n"
      "with status ok, copy-b, combined, repaired or bad; complete false for the\n"
      "file the recording ends inside (its last records were not found before the\n"
      "end, which standard error says too); and damage null or what happened to a\n"
      "recording that breaks off (\"The recording breaks off at ...\");\n"
      "an input that could not be read has {\"path\":...,\"error\":...} instead.\n",
      kOptions,
      TuningUse::None,
      "recording",
      "",
      "Exit status: the highest of the inputs': 0 every record of every file read,\n"
      "1 a record BAD (so also a recording that ends inside a file), no file found,\n"
      "a recording that breaks off, or an output that could not be written, 2 bad\n"
      "usage, an input that cannot be read (also one that cannot be read to its\n"
      "end), or an output already there.\n",
      RunRecover,
      true};
  return command;
}

}  // namespace tavlin::cli
