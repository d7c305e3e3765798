// tavlin-cli recover: one or more recordings read by the Recover decoder, each
// file found written as a FIAD, with a report of how every record was read (as
// text on standard output, and with --report as JSON for scripts).

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "Commands.h"
#include "ConsoleHost.h"
#include "Output.h"
#include "fiad/FiadFile.h"
#include "session/RecoverCommand.h"
#include "session/Session.h"

namespace tavlin::cli {

namespace {

namespace fs = std::filesystem;

// Quotes the text as a JSON string: a quote or backslash gets a backslash in front, a byte below
// 0x20 becomes a four-digit escape (a newline gives 000a), and other bytes, those of UTF-8
// included, pass unchanged.
std::string JsonString(std::string_view text) {
  std::string json = "\"";
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the test for control
    // characters below: 0xC3 would count as -61.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      json += escaped;
    } else {
      json += c;
    }
  }
  return json + "\"";
}

// The caller's format sets the precision: "%.3g" turns 0.0000123 into 1.23e-05, "%.2f" turns
// 12.341 into 12.34. snprintf cuts the text at 31 characters.
std::string JsonNumber(const char* format, double value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The report's word for how a record was read.
std::string_view JsonStatus(RecordStatus status) {
  switch (status) {
    case RecordStatus::CopyA: return "ok";
    case RecordStatus::CopyB: return "copy-b";
    case RecordStatus::Combined: return "combined";
    case RecordStatus::Repaired: return "repaired";
    case RecordStatus::Bad: return "bad";
  }
  return "bad";
}

// One input's part of the JSON report. m_fiads runs parallel to m_result.m_names and to the tape's
// files, so one index serves all three; an entry must stay in place even when its file got no
// slot.
struct InputReport {
  std::string m_path;
  std::string m_error;  // the input could not be read or written
  RecoverResult m_result;
  std::vector<std::string> m_fiads;  // the FIAD file of each file found ("" not stored)
};

// Builds the whole report as one line of text that ends in a newline. At every level the comma
// goes in front of an element unless it is the first, so an empty list comes out as [].
std::string Json(const std::vector<InputReport>& inputs) {
  std::string json = "{\"inputs\":[";
  for (size_t i = 0; i < inputs.size(); ++i) {
    const InputReport& input = inputs[i];
    json += (i > 0 ? "," : "") + std::string("{\"path\":") + JsonString(input.m_path);
    // An input with an error gets no file list. Skipping it also protects the index into m_fiads
    // below, because that list is still empty when the recording could not be read.
    if (!input.m_error.empty()) {
      json += ",\"error\":" + JsonString(input.m_error) + "}";
      continue;
    }
    json += ",\"files\":[";
    const std::vector<RecoveredFile>& files = input.m_result.m_tape.m_files;
    for (size_t f = 0; f < files.size(); ++f) {
      const std::string& name = input.m_result.m_names[f];
      json += (f > 0 ? "," : "") + std::string("{\"name\":") + JsonString(name) +
              ",\"fiad\":" + JsonString(input.m_fiads[f]) + ",\"records\":[";
      for (size_t r = 0; r < files[f].m_records.size(); ++r) {
        const RecoveredRecord& record = files[f].m_records[r];
        json += (r > 0 ? "," : "") + std::string("{\"record\":") + std::to_string(r + 1) +
                ",\"status\":\"" + std::string(JsonStatus(record.m_status)) +
                "\",\"repaired_bits\":" + std::to_string(record.m_repairedBits) +
                ",\"p_wrong\":" + JsonNumber("%.3g", record.m_pWrong) +
                ",\"seconds\":" + JsonNumber("%.2f", record.m_seconds) + "}";
      }
      json += "]}";
    }
    json += "]}";
  }
  return json + "]}\n";
}

// One recording: read, checked, written. The exit status it earns.
int RecoverOne(const Command& command, const Options& options, const fs::path& folder,
               const Streams& io, InputReport& report) {
  // A session per recording: the files of one input take no slots in the FIAD list of the next.
  const std::unique_ptr<Session> session = CreateSession();
  ConsoleHost host(io);
  report.m_result = RecoverRecording(*session, host, report.m_path, options.m_channel);
  host.ClearBar();
  if (!report.m_result.m_outcome) {
    report.m_error = report.m_result.m_outcome.Message();
    Complain(command, "'" + report.m_path + "': " + report.m_error, io);
    return kExitUsage;
  }
  // Every output is checked before any is written, as decode does.
  const std::vector<std::string>& names = report.m_result.m_names;
  // A file without a name keeps its place as an empty string, so that m_fiads stays aligned with
  // the names.
  for (const std::string& name : names) {
    report.m_fiads.push_back(name.empty() ? std::string()
                                          : (folder / (name + ".FIAD")).string());
  }
  // The first refusal ends the work on this recording before its folder is created or any of its
  // files is written.
  for (const std::string& fiad : report.m_fiads) {
    if (!fiad.empty() && !CheckOutput(command, fiad, options, io)) {
      report.m_error = "'" + fiad + "' is already there";
      return kExitUsage;
    }
  }
  std::error_code ec;
  // The error code is not looked at: if the folder cannot be made, the writes below fail and say
  // why. A folder that already exists is no error.
  fs::create_directories(folder, ec);
  // A status of 1 does not stop the writing; files with BAD records are still stored with their
  // best guess.
  int status = report.m_result.AllGood() ? kExitOk : kExitFailed;
  for (size_t f = 0; f < names.size(); ++f) {
    if (names[f].empty()) {
      status = std::max(status, kExitFailed);  // the FIAD list was full
      continue;
    }
    // The index f counts the files found, not the slots of the list, so the slot is looked up by
    // name.
    const int slot = FindSlotByName(session->m_fiads, names[f]);
    const Outcome written = WriteFiadFile(session->m_fiads.m_slots[slot], report.m_fiads[f]);
    if (!written) {
      Complain(command, written.Message(), io);
      status = std::max(status, kExitFailed);
    }
  }
  return status;
}

// Refuses clashing folder names and an unusable report path before any decoding, then works
// through the inputs. The statuses are merged with std::max, which relies on the exit codes
// growing with severity: inputs that earn 0, 2 and 1 give 2.
int RunRecover(const Options& options, const Streams& io) {
  const Command& command = RecoverCommand();
  const std::string outDir = options.m_output.empty() ? "." : options.m_output;
  const bool several = options.m_inputs.size() > 1;
  // Several inputs each get a folder named after them: two of one name would
  // write into the same folder.
  std::map<std::string, std::string> stems;
  for (const std::string& input : options.m_inputs) {
    const std::string stem = fs::path(input).stem().string();
    // For a/side1.wav and b/side1.flac the stem is side1 both times. The second emplace fails and
    // leaves the first path in the map, so the message can name both. A single input skips the
    // test, as its stem plays no part in the output path.
    if (several && !stems.emplace(stem, input).second) {
      Complain(command,
               "'" + stems[stem] + "' and '" + input + "' would both be written to '" +
                   (fs::path(outDir) / stem).string() + "'; rename one",
               io);
      return kExitUsage;
    }
  }
  // Tested up front, so that a long run does not end with a report that may not be written.
  if (!options.m_report.empty() && !CheckOutput(command, options.m_report, options, io)) {
    return kExitUsage;
  }

  std::vector<InputReport> reports;
  int status = kExitOk;
  // A failed input does not stop the others; its entry goes into the reports with its error.
  for (const std::string& input : options.m_inputs) {
    InputReport report;
    report.m_path = input;
    // With -o out, the input side1.wav goes into out/side1 when there are several inputs and
    // straight into out when it is the only one.
    const fs::path folder = several ? fs::path(outDir) / fs::path(input).stem() : fs::path(outDir);
    status = std::max(status, RecoverOne(command, options, folder, io, report));
    reports.push_back(std::move(report));
  }
  // Lost standard output does not keep the JSON report from being written; either failure raises
  // the status to at least 1.
  if (!FinishStandardOutput(command, io)) status = std::max(status, kExitFailed);
  if (!options.m_report.empty() && !WriteOutput(command, options.m_report, Json(reports), io)) {
    status = std::max(status, kExitFailed);
  }
  return status;
}

constexpr std::array<OptionUse, 4> kOptions = {{
    {Option::Output, "DIR", "the folder for the FIAD files (default .)"},
    {Option::Report, "FILE.json", "also write the report as JSON"},
    {Option::Overwrite, "", "replace FIAD files and a report that are already there"},
    {Option::Channel, "CHANNEL", kChannelHelp},
}};

}  // namespace

// The static is built on the first call and lasts until the program ends, so the reference stays
// valid. RunRecover calls this too, to have the command's name for its messages.
const Command& RecoverCommand() {
  static const Command command{
      "recover",
      "read worn or noisy recordings with the Recover decoder",
      "RECORDING... [-o DIR] [--report FILE.json] [--overwrite] [--channel CHANNEL]",
      "Reads each recording at its own sample rate (22050 Hz or more) with the\n"
      "decoder for worn, noisy and real tapes, which follows speed drift and\n"
      "flutter, weighs every bit, and combines and repairs a record's two copies\n"
      "against its checksum. A record is called good only when the chance that it\n"
      "is wrong is below one in ten thousand; otherwise it is BAD and its best\n"
      "guess is kept. Every file found is written as DIR/TAPE1.FIAD, TAPE2, ...;\n"
      "with several recordings, into DIR/NAME/ after each recording's name.\n"
      "\n"
      "The report on standard output has a line per file and a line per record\n"
      "not read cleanly from copy A. The JSON report has the shape\n"
      "{\"inputs\":[{\"path\":...,\"files\":[{\"name\":\"TAPE1\",\"fiad\":...,\"records\":\n"
      "[{\"record\":1,\"status\":\"ok\",\"repaired_bits\":0,\"p_wrong\":1e-09,\"seconds\":12.34}]}]}]}\n"
      "with status ok, copy-b, combined, repaired or bad; an input that could not\n"
      "be read has {\"path\":...,\"error\":...} instead.\n",
      kOptions,
      TuningUse::None,
      "recording",
      "",
      "Exit status: the highest of the inputs': 0 every record of every file read,\n"
      "1 a record BAD, no file found, or an output that could not be written, 2\n"
      "bad usage, an input that cannot be read, or an output already there.\n",
      RunRecover,
      true};
  return command;
}

}  // namespace tavlin::cli
