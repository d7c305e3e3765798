#include "session/RecoverCommand.h"

#include <cstdio>
#include <memory>

#include "core/ConversionLog.h"
#include "core/Host.h"
#include "recover/Recover.h"
#include "session/Conversion.h"
#include "session/RecoverCaptures.h"
#include "session/Session.h"
#include "tape/TapeState.h"

namespace tavlin {

std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", seconds);
  return text;
}

std::string RecordVerdictText(const RecoveredRecord& record) {
  std::string how(RecordStatusText(record.m_status));
  if (record.m_status == RecordStatus::Repaired) {
    how += " " + std::to_string(record.m_repairedBits) +
           (record.m_repairedBits == 1 ? " bit" : " bits");
  }
  return how;
}

// The file's records as the tape layer leaves a finished file, then stored as
// Start stores it.
std::string StoreRecoveredFile(Session& session, Host& host, const RecoveredFile& file,
                               ConvertedName name) {
  const auto tape = std::make_unique<TapeState>();
  tape->m_block.m_recordCount =
      static_cast<int16_t>(std::min<size_t>(file.m_records.size(), kMaxTapeRecords));
  for (int r = 1; r <= tape->m_block.m_recordCount; ++r) {
    const RecordBytes& bytes = file.m_records[static_cast<size_t>(r - 1)].m_bytes;
    for (int i = 1; i <= kRecordBytes; ++i) {
      tape->m_recordBuffer[RecordBufferIndex(r, i)] = bytes[static_cast<size_t>(i - 1)];
    }
  }
  FiadList& list = session.m_fiads;
  const size_t items = list.m_items.size();
  StoreConvertedFiad(list, *tape, session.m_log, host, name);
  return list.m_items.size() > items ? list.m_items.front() : std::string();
}

bool RecoverResult::AllGood() const {
  if (!m_outcome || m_tape.m_files.empty() || !m_damage.empty()) return false;
  for (const RecoveredFile& file : m_tape.m_files) {
    if (file.OkCount() != static_cast<int>(file.m_records.size())) return false;
  }
  return true;
}

CutShortFile CutShortFileOf(const RecoverResult& result) {
  CutShortFile cut;
  const std::vector<RecoveredFile>& files = result.m_tape.m_files;
  if (files.empty()) return cut;
  const std::vector<RecoveredRecord>& records = files.back().m_records;
  size_t found = records.size();
  while (found > 0 && records[found - 1].m_seconds < 0) --found;
  if (found == records.size()) return cut;
  cut.m_file = static_cast<int>(files.size()) - 1;
  cut.m_firstMissing = static_cast<int>(found) + 1;
  cut.m_records = static_cast<int>(records.size());
  return cut;
}

std::string CutShortText(const RecoverResult& result, std::string_view recording) {
  const CutShortFile cut = CutShortFileOf(result);
  if (cut.m_file < 0) return {};
  const size_t f = static_cast<size_t>(cut.m_file);
  const std::string name = f < result.m_names.size() ? result.m_names[f] : std::string();
  std::string text = "'" + std::string(recording) + "' ends inside its file " +
                     std::to_string(cut.m_file + 1) + (name.empty() ? "" : " (" + name + ")") +
                     ": ";
  const std::string of = " of " + std::to_string(cut.m_records);
  if (cut.m_firstMissing == 1) {
    text += cut.m_records == 1 ? "its one record was"
                               : "none of its " + std::to_string(cut.m_records) + " records was";
  } else if (cut.m_firstMissing == cut.m_records) {
    text += "record " + std::to_string(cut.m_records) + of + " was";
  } else {
    text += "records " + std::to_string(cut.m_firstMissing) + " to " +
            std::to_string(cut.m_records) + of + " were";
  }
  return text + " not found before its end";
}

std::string_view RecordStatusText(RecordStatus status) {
  switch (status) {
    case RecordStatus::CopyA:
      return "copy A";
    case RecordStatus::CopyB:
      return "copy B";
    case RecordStatus::Combined:
      return "A+B";
    case RecordStatus::Repaired:
      return "repaired";
    case RecordStatus::Bad:
      return "BAD";
  }
  return "";
}

namespace {

RecoverCapture Described(const CaptureRead& read, const CaptureVerdict& verdict) {
  RecoverCapture capture;
  capture.m_path = read.m_path;
  capture.m_channel = read.m_channel;
  capture.m_start = read.m_start;
  capture.m_verdict = verdict;
  capture.m_files = static_cast<int>(read.m_tape.m_files.size());
  for (const RecoveredFile& file : read.m_tape.m_files) {
    capture.m_records += static_cast<int>(file.m_records.size());
    capture.m_okRecords += file.OkCount();
  }
  return capture;
}

// Every capture read, then fused; Start reads each recording where a record
// is still BAD.
void ReadAndFuse(const std::vector<std::string>& paths, ChannelChoice channel,
                 const Host::WorkProgress& progress, RecoverResult& result) {
  std::vector<CaptureRead> reads;
  const double parts = static_cast<double>(paths.size());
  for (size_t k = 0; k < paths.size(); ++k) {
    const auto part = [&, k](double fraction) {
      return !progress || progress(fraction < 0 ? -1 : (static_cast<double>(k) + fraction) / parts);
    };
    const Outcome read = ReadCaptures(paths[k], channel, true, part, reads);
    if (!read) {
      result.m_outcome =
          paths.size() > 1 ? Outcome::Fail(LogName(FileNamePart(paths[k])) + ": " + read.Message())
                           : read;
      return;
    }
    if (reads.back().m_tape.m_cancelled) break;
  }
  for (const CaptureRead& read : reads) {
    if (read.m_damage.empty() || !result.m_damage.empty()) continue;
    result.m_damage = paths.size() > 1 ? LogName(FileNamePart(read.m_path)) + ": " + read.m_damage
                                       : read.m_damage;
    result.m_readFailed = read.m_readFailed;
  }
  FusedReading fused = FuseReadings(reads, [&](std::vector<CaptureRead>& more) {
    for (const std::string& path : paths) {
      CaptureRead start;
      if (ReadStartCapture(path, channel, {}, start)) more.push_back(std::move(start));
    }
  });
  result.m_tape = std::move(fused.m_tape);
  result.m_how = std::move(fused.m_how);
  if (!result.m_how.empty()) {
    for (size_t c = 0; c < reads.size(); ++c) {
      result.m_captures.push_back(Described(reads[c], fused.m_verdicts[c]));
    }
  }
}

}  // namespace

RecoverResult RecoverRecording(Session& session, Host& host, const std::string& path,
                               ChannelChoice channel) {
  return RecoverRecordings(session, host, {path}, channel);
}

RecoverResult RecoverRecordings(Session& session, Host& host, const std::vector<std::string>& paths,
                                ChannelChoice channel) {
  RecoverResult result;
  result.m_paths = paths;
  // The read touches only the recordings and the result it fills.
  host.RunCancellableWork(std::string(kRecoverTitle), [&](const Host::WorkProgress& progress) {
    ReadAndFuse(paths, channel, progress, result);
  });
  if (!result.m_outcome) return result;

  session.m_log.Append("\r\nRecover: ");
  for (size_t k = 0; k < paths.size(); ++k) {
    if (k > 0) session.m_log.Append(", ");
    session.m_log.AppendName(FileNamePart(paths[k]));
  }
  session.m_log.Append("\r\n");
  // A full list says so once, naming every file it could not take.
  FiadList& list = session.m_fiads;
  list.m_holdFullBoxes = true;
  std::vector<std::string> notStored;
  for (const RecoveredFile& file : result.m_tape.m_files) {
    result.m_names.push_back(StoreRecoveredFile(
        session, host, file, ConvertedName{false, {}, 1, session.m_run.m_nameStem}));
    if (result.m_names.back().empty() && IsFull(list)) {
      notStored.push_back(FreeTapeName(list, static_cast<int>(notStored.size())) + ": file " +
                          std::to_string(result.m_names.size()) + ", at " +
                          SecondsText(file.m_seconds));
    }
  }
  ShowHeldFullListBoxes(list, host, notStored);
  session.m_log.Append(RecoverReport(result, FileNamePart(paths.front())));
  session.m_log.Show(host);
  return result;
}

std::string CaptureName(const RecoverCapture& capture) {
  std::string name = LogName(FileNamePart(capture.m_path));
  if (capture.m_start) return "Start on " + name;
  if (capture.m_channel != kChosenChannel) name += " (" + ChannelName(capture.m_channel, 2) + ")";
  return name;
}

namespace {

// "1 file, 10 records, 7 read".
std::string CaptureCounts(const RecoverCapture& capture) {
  return std::to_string(capture.m_files) + (capture.m_files == 1 ? " file, " : " files, ") +
         std::to_string(capture.m_records) + " records, " + std::to_string(capture.m_okRecords) +
         " read";
}

std::string CaptureFitText(const RecoverCapture& capture) {
  const CaptureVerdict& verdict = capture.m_verdict;
  switch (verdict.m_fit) {
    case CaptureFit::Fused:
      return capture.m_start ? "weighed where the recordings left a record BAD" : "fused";
    case CaptureFit::Empty:
      return "no file found";
    case CaptureFit::Different:
      if (verdict.m_conflictFile < 0) return "none of its files is on the others; not fused";
      return "another tape or another version of a program (its file " +
             std::to_string(verdict.m_conflictFile + 1) + ", record " +
             std::to_string(verdict.m_conflictRecord + 1) + " reads otherwise); not fused";
  }
  return "";
}

// The captures that gave a record soft bits.
int Contributors(const FusedRecord& how) {
  int count = 0;
  for (const Contribution& from : how.m_from) count += from.m_copyA || from.m_copyB;
  return count;
}

// "from 1 (0.52), 2 (0.48)": the captures that gave a record their soft
// bits, by number, with their shares; the one whose reading was taken.
std::string ContributionText(const FusedRecord& how) {
  std::string text;
  for (const Contribution& from : how.m_from) {
    if (!from.m_copyA && !from.m_copyB) continue;
    char share[48];
    std::snprintf(share, sizeof share, "%s%d (%.2f)", text.empty() ? "from " : ", ",
                  from.m_capture + 1, from.m_weight);
    text += share;
  }
  if (how.m_takenFrom >= 0)
    text += "; capture " + std::to_string(how.m_takenFrom + 1) + "'s reading";
  return text.empty() ? "from none" : text;
}

}  // namespace

std::string RecoverReport(const RecoverResult& result, std::string_view fileName) {
  const RecoveredTape& tape = result.m_tape;
  std::string report;
  for (size_t c = 0; c < result.m_captures.size(); ++c) {
    const RecoverCapture& capture = result.m_captures[c];
    report += "Capture " + std::to_string(c + 1) + ": " + CaptureName(capture) + ": " +
              CaptureCounts(capture) + "; " + CaptureFitText(capture) + "\r\n";
  }
  const bool fused = !result.m_how.empty();
  if (tape.m_files.empty()) {
    report += "No file was found on " + LogName(fileName) + ".\r\n";
  }
  for (size_t f = 0; f < tape.m_files.size(); ++f) {
    const RecoveredFile& file = tape.m_files[f];
    const int records = static_cast<int>(file.m_records.size());
    const int bad = records - file.OkCount();
    const std::string name = f < result.m_names.size() && !result.m_names[f].empty()
                                 ? result.m_names[f]
                                 : std::string("not stored");
    char speed[32];
    std::snprintf(speed, sizeof speed, "%+.1f %%", file.m_speedPercent);
    report += "File " + std::to_string(f + 1) + " (" + name + ") at " +
              SecondsText(file.m_seconds) + ": " + std::to_string(records) + " records, " +
              (bad == 0 ? std::string("all read") : std::to_string(bad) + " BAD") + "; speed " +
              speed + "\r\n";
    for (int r = 1; r <= records; ++r) {
      const RecoveredRecord& record = file.m_records[static_cast<size_t>(r - 1)];
      // A record more than one capture was weighed for says what each gave.
      const FusedRecord* how = fused && f < result.m_how.size() &&
                                       static_cast<size_t>(r) <= result.m_how[f].size() &&
                                       Contributors(result.m_how[f][static_cast<size_t>(r - 1)]) > 1
                                   ? &result.m_how[f][static_cast<size_t>(r - 1)]
                                   : nullptr;
      if (record.m_status == RecordStatus::CopyA && how == nullptr) continue;
      report += "  Rec #" + std::to_string(r) + " at " +
                (record.m_seconds >= 0 ? SecondsText(record.m_seconds) : std::string("?")) + ": " +
                RecordVerdictText(record) +
                (how != nullptr ? ", " + ContributionText(*how) : std::string()) + "\r\n";
    }
  }
  if (tape.m_cancelled) report += "Cancelled at " + SecondsText(tape.m_seconds) + ".\r\n";
  if (!result.m_damage.empty()) report += result.m_damage + "\r\n";
  return report;
}

}  // namespace tavlin
