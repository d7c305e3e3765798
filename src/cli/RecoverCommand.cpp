// tavlin-cli recover: one or more recordings read by the Recover decoder, each
// file found written as a FIAD, with a report of how every record was read (as
// text on standard output, and with --report as JSON for scripts).

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "Commands.h"
#include "ConsoleHost.h"
#include "DiskOutput.h"
#include "Output.h"
#include "TavlinVersion.h"
#include "core/OutputTarget.h"
#include "fiad/FiadFile.h"
#include "session/OpenCommand.h"
#include "session/RecoverCommand.h"
#include "session/RecoverJson.h"
#include "session/SaveAll.h"
#include "session/Session.h"
#include "session/SignalCsw.h"

namespace tavlin::cli {

namespace {

namespace fs = std::filesystem;

// Standard output and error kept in a temporary file each, for a reading
// done beside others; without one, the command's own streams.
class CapturedStreams {
 public:
  CapturedStreams() : m_out(std::tmpfile()), m_err(std::tmpfile()) {}
  ~CapturedStreams() {
    if (m_out != nullptr) std::fclose(m_out);
    if (m_err != nullptr) std::fclose(m_err);
  }
  CapturedStreams(const CapturedStreams&) = delete;
  CapturedStreams& operator=(const CapturedStreams&) = delete;

  Streams For(const Streams& io) const {
    return {m_out != nullptr ? m_out : io.m_out, m_err != nullptr ? m_err : io.m_err};
  }
  void CopyTo(const Streams& io) const {
    Copy(m_out, io.m_out);
    Copy(m_err, io.m_err);
  }

 private:
  static void Copy(std::FILE* from, std::FILE* to) {
    if (from == nullptr) return;
    std::fflush(from);
    std::rewind(from);
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, from)) > 0;) {
      std::fwrite(buffer, 1, n, to);
    }
  }
  std::FILE* m_out;
  std::FILE* m_err;
};

// One recording, or several fused, read into a session of its own.
struct Reading {
  RecoverReportEntry m_report;
  std::vector<std::string> m_paths;
  std::unique_ptr<Session> m_session;
  int m_status = kExitOk;  // kExitUsage: it could not be read
};

void Read(const Command& command, const Options& options, const Streams& io, Reading& reading) {
  RecoverReportEntry& report = reading.m_report;
  report.m_path = reading.m_paths.front();
  // The formats decide what each input is; a recording is then read by
  // Recover, which says why one it cannot use is refused.
  for (const std::string& path : reading.m_paths) {
    if (const OpenResult opened = TestOpenFile(path); opened.m_kind == OpenKind::Fiad) {
      report.m_path = path;
      report.m_error = "it is " + TiFilesNoun(opened) + ", not a recording";
      Complain(command, "'" + path + "': " + report.m_error, io);
      reading.m_status = kExitUsage;
      return;
    }
  }
  reading.m_session = CreateSession();
  // A report written to standard output is not mixed with the text one.
  ConsoleHost host(io, !IsStandardOutput(options.m_report));
  report.m_result = RecoverRecordings(*reading.m_session, host, reading.m_paths, options.m_channel);
  host.ClearBar();
  if (!report.m_result.m_outcome) {
    report.m_error = report.m_result.m_outcome.Message();
    Complain(command, "'" + report.m_path + "': " + report.m_error, io);
    reading.m_status = kExitUsage;
  }
}

// What a reading found, checked and written. The exit status it earns; with
// `stop` set the command goes no further.
int Write(const Command& command, const Options& options, const fs::path& folder, const Streams& io,
          Reading& reading, bool& stop) {
  if (reading.m_status != kExitOk) return reading.m_status;
  RecoverReportEntry& report = reading.m_report;
  const std::unique_ptr<Session>& session = reading.m_session;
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
  const bool several = options.m_inputs.size() > 1 && !options.m_merge;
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

  // With --merge the recordings are one reading; otherwise each is its own,
  // read several at a time with --jobs (their text printed in order).
  std::vector<Reading> readings;
  if (options.m_merge) {
    readings.emplace_back().m_paths = options.m_inputs;
  } else {
    for (const std::string& input : options.m_inputs) readings.emplace_back().m_paths = {input};
  }
  const size_t jobs = std::min(readings.size(), static_cast<size_t>(JobsWanted(options)));
  const std::vector<fs::path>& targets = folders;
  std::vector<RecoverReportEntry> reports;
  int status = kExitOk;
  const auto finish = [&](size_t i) {
    bool stop = false;
    status = std::max(status, Write(command, options, targets[i], io, readings[i], stop));
    reports.push_back(std::move(readings[i].m_report));
    readings[i].m_session.reset();
    return !stop;
  };
  if (jobs <= 1) {
    for (size_t i = 0; i < readings.size(); ++i) {
      Read(command, options, io, readings[i]);
      if (!finish(i)) return status;
    }
  } else {
    // Each reading prints into memory of its own, shown when its turn comes.
    std::vector<CapturedStreams> captured(readings.size());
    std::vector<Streams> streams;
    for (const CapturedStreams& one : captured) streams.push_back(one.For(io));
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (size_t j = 0; j < jobs; ++j) {
      workers.emplace_back([&] {
        for (size_t i; (i = next++) < readings.size();) {
          Read(command, options, streams[i], readings[i]);
        }
      });
    }
    for (std::thread& worker : workers) worker.join();
    for (size_t i = 0; i < readings.size(); ++i) {
      captured[i].CopyTo(io);
      if (!finish(i)) return status;
    }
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
    status = std::max(
        status, WriteOutput(command, options.m_report, RecoverReportJson(reports), options, io));
  }
  return status;
}

constexpr std::array<OptionUse, 8> kOptions = {{
    {Option::Output, "DIR", "the folder for the FIAD files (default .)"},
    {Option::Disk, "IMAGE", kDiskHelp},
    {Option::Report, "FILE.json", "also write the report as JSON"},
    {Option::Csw, "FILE", kCswHelp},
    {Option::Overwrite, "",
     "replace FIAD files, files on the disk and a report that are already there"},
    {Option::Channel, "CHANNEL",
     "the channel of a recording of several: auto (every channel with the tape's signal, each "
     "read and their records fused; the default), left, right (channels 1 and 2) or mix"},
    {Option::Merge, "",
     "the recordings are captures of one tape: their files are matched and each record is "
     "decided from all of them"},
    {Option::Jobs, "N",
     "read N recordings at once (default: the number of processors); not with --merge"},
}};

}  // namespace

const Command& RecoverCommand() {
  static const Command command{
      "recover",
      "read worn or noisy recordings with the Recover decoder",
      "RECORDING... [-o DIR] [--disk IMAGE] [--report FILE.json] [--csw FILE] [--overwrite] "
      "[--channel CHANNEL] [--merge] [--jobs N]",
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
      "With --merge the recordings are several captures of one tape (played again,\n"
      "on other decks): their files are matched by their place, record count and\n"
      "the records that read cleanly in both, and every record is decided from the\n"
      "soft bits of all of them, with the same limit; the files go into DIR. A\n"
      "capture whose files read otherwise (another tape, another version of a\n"
      "program) is reported and left out. With --channel auto, a stereo recording\n"
      "whose channels both carry the tape is read on both and fused the same way.\n"
      "Where a record stays BAD, decode's decoder (Start) reads the recording too,\n"
      "and a record it reads with its checksum right is weighed against Recover's\n"
      "bits by the same decision.\n"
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
      "an input that could not be read has {\"path\":...,\"error\":...} instead.\n"
      "A fused reading also has \"merged\" (every path, with --merge) and\n"
      "  \"captures\":[{\"path\":...,\"channel\":\"left\"|null,\"decoder\":\"recover\"|\"start\",\n"
      "    \"files\":1,\"records\":10,\"read\":7,\"fit\":\"fused\"|\"different\"|\"empty\"}]\n"
      "and each record \"from\":[{\"capture\":1,\"copies\":\"AB\",\"weight\":0.52,\n"
      "    \"taken\":false}], the share each capture's soft bits had in the decision.\n",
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
