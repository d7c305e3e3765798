#include "session/RecoverCommand.h"

#include <cstdio>
#include <memory>

#include "core/Host.h"
#include "recover/Recover.h"
#include "session/Conversion.h"
#include "session/Session.h"
#include "tape/TapeState.h"

namespace tavlin {

namespace {

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", seconds);
  return text;
}

// A file's records as the tape layer leaves a finished file, then stored as
// Start stores it.
std::string StoreFile(Session& session, Host& host, const RecoveredFile& file) {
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
  StoreConvertedFiad(list, *tape, session.m_log, host);
  return list.m_items.size() > items ? list.m_items.front() : std::string();
}

}  // namespace

bool RecoverResult::AllGood() const {
  if (!m_outcome || m_tape.m_files.empty()) return false;
  for (const RecoveredFile& file : m_tape.m_files) {
    if (file.OkCount() != static_cast<int>(file.m_records.size())) return false;
  }
  return true;
}

std::string_view RecordStatusText(RecordStatus status) {
  switch (status) {
    case RecordStatus::CopyA: return "copy A";
    case RecordStatus::CopyB: return "copy B";
    case RecordStatus::Combined: return "A+B";
    case RecordStatus::Repaired: return "repaired";
    case RecordStatus::Bad: return "BAD";
  }
  return "";
}

RecoverResult RecoverRecording(Session& session, Host& host, const std::string& path,
                             ChannelChoice channel) {
  RecoverResult result;
  AudioFile audio;
  std::unique_ptr<ChannelSource> source;
  result.m_outcome = audio.Open(path);
  if (result.m_outcome) result.m_outcome = CheckRecoverRate(audio.Format().m_rate);
  if (result.m_outcome) result.m_outcome = audio.Source(channel, source);
  if (!result.m_outcome) return result;

  host.OpenCancellableProgressWindow(std::string(kRecoverTitle), 100);
  result.m_outcome = RecoverTape(*source, result.m_tape, [&host](double fraction) {
    host.SetProgressWindow(static_cast<int>(fraction * 100.0));
    return !host.ProgressCancelled();
  });
  host.CloseProgressWindow();
  if (!result.m_outcome) return result;

  session.m_log.Append("\r\nRecover: ");
  session.m_log.Append(FileNamePart(path));
  session.m_log.Append("\r\n");
  for (const RecoveredFile& file : result.m_tape.m_files) {
    result.m_names.push_back(StoreFile(session, host, file));
  }
  session.m_log.Append(RecoverReport(result, FileNamePart(path)));
  session.m_log.Show(host);
  return result;
}

std::string RecoverReport(const RecoverResult& result, std::string_view fileName) {
  const RecoveredTape& tape = result.m_tape;
  std::string report;
  if (tape.m_files.empty()) {
    report += "No file was found on " + std::string(fileName) + ".\r\n";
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
    report += "File " + std::to_string(f + 1) + " (" + name + ") at " + Seconds(file.m_seconds) +
              ": " + std::to_string(records) + " records, " +
              (bad == 0 ? std::string("all read") : std::to_string(bad) + " BAD") +
              "; speed " + speed + "\r\n";
    for (int r = 1; r <= records; ++r) {
      const RecoveredRecord& record = file.m_records[static_cast<size_t>(r - 1)];
      if (record.m_status == RecordStatus::CopyA) continue;
      std::string how(RecordStatusText(record.m_status));
      if (record.m_status == RecordStatus::Repaired) {
        how += " " + std::to_string(record.m_repairedBits) +
               (record.m_repairedBits == 1 ? " bit" : " bits");
      }
      report += "  Rec #" + std::to_string(r) + " at " +
                (record.m_seconds >= 0 ? Seconds(record.m_seconds) : std::string("?")) + ": " +
                how + "\r\n";
    }
  }
  if (tape.m_cancelled) report += "Cancelled at " + Seconds(tape.m_seconds) + ".\r\n";
  return report;
}

}  // namespace tavlin
