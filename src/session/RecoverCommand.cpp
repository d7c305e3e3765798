#include "session/RecoverCommand.h"

#include <cstdio>
#include <memory>

#include "core/ConversionLog.h"
#include "core/Host.h"
#include "recover/Recover.h"
#include "session/Conversion.h"
#include "session/Session.h"
#include "tape/TapeState.h"
#include "tapefile/TapeContainer.h"

namespace tavlin {

namespace {

RecoverResult RecoverContainer(Session& session, Host& host, const std::string& path);

}  // namespace

// Each file found stored in the list, and the report in the log.
void StoreRecovered(Session& session, Host& host, const std::string& path, RecoverResult& result);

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

RecoverResult RecoverRecording(Session& session, Host& host, const std::string& path,
                               ChannelChoice channel) {
  RecoverResult result;
  if (IsContainerFile(path)) return RecoverContainer(session, host, path);
  AudioFile audio;
  std::unique_ptr<ChannelSource> source;
  result.m_outcome = audio.Open(path);
  if (result.m_outcome) result.m_outcome = CheckRecoverRate(audio.Format().m_rate);
  if (result.m_outcome) result.m_outcome = audio.Source(channel, source);
  if (!result.m_outcome) return result;

  // The read touches only the source and the tape it fills.
  host.RunCancellableWork(std::string(kRecoverTitle), [&](const Host::WorkProgress& progress) {
    result.m_outcome = RecoverTape(*source, result.m_tape, progress);
  });
  if (!result.m_outcome) return result;
  // Damage the audio layer met is reported as decode reports it.
  if (!source->Damage().empty()) {
    result.m_damage =
        DamageText(source->SamplesRead(), audio.Format(), source->Damage(), source->BrokeOff());
    result.m_readFailed = source->ReadFailed();
  }
  StoreRecovered(session, host, path, result);
  return result;
}

namespace {

// A tape file (TZX, CSW) read by Recover from its pulses' signal.
RecoverResult RecoverContainer(Session& session, Host& host, const std::string& path) {
  RecoverResult result;
  ContainerSignal signal;
  result.m_outcome = OpenContainerSignal(path, signal);
  if (!result.m_outcome) return result;
  host.RunCancellableWork(std::string(kRecoverTitle), [&](const Host::WorkProgress& progress) {
    result.m_outcome = RecoverTape(*signal.m_signal, result.m_tape, progress);
  });
  if (!result.m_outcome) return result;
  if (!signal.m_signal->Error()) {
    result.m_damage = "The tape file breaks off at " +
                      SecondsText(static_cast<double>(signal.m_signal->Length()) /
                                  signal.m_signal->SampleRate()) +
                      ": " + signal.m_signal->Error().Message() + ".";
    result.m_readFailed = true;
  }
  StoreRecovered(session, host, path, result);
  return result;
}

}  // namespace

void StoreRecovered(Session& session, Host& host, const std::string& path, RecoverResult& result) {
  session.m_log.Append("\r\nRecover: ");
  session.m_log.AppendName(FileNamePart(path));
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
  session.m_log.Append(RecoverReport(result, FileNamePart(path)));
  session.m_log.Show(host);
}

std::string RecoverReport(const RecoverResult& result, std::string_view fileName) {
  const RecoveredTape& tape = result.m_tape;
  std::string report;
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
      if (record.m_status == RecordStatus::CopyA) continue;
      report += "  Rec #" + std::to_string(r) + " at " +
                (record.m_seconds >= 0 ? SecondsText(record.m_seconds) : std::string("?")) + ": " +
                RecordVerdictText(record) + "\r\n";
    }
  }
  if (tape.m_cancelled) report += "Cancelled at " + SecondsText(tape.m_seconds) + ".\r\n";
  if (!result.m_damage.empty()) report += result.m_damage + "\r\n";
  return report;
}

}  // namespace tavlin
