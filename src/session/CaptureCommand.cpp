#include "session/CaptureCommand.h"

#include <algorithm>

#include "core/ConversionLog.h"
#include "core/Host.h"
#include "session/Conversion.h"
#include "session/OpenCommand.h"
#include "session/RecoverCommand.h"
#include "session/Session.h"

namespace tavlin {

namespace {

std::string GapText(const CaptureGap& gap) {
  const std::string length =
      gap.m_length >= 0 ? SecondsText(gap.m_length) : std::string("an unknown stretch");
  if (gap.m_inMaster) {
    return "Lost " + length + " at " + SecondsText(gap.m_seconds) +
           ": the device's buffer ran over (the master has a gap there).\r\n";
  }
  return "The live reading fell behind at " + SecondsText(gap.m_seconds) + " and skipped " +
         length + " (the master has it all).\r\n";
}

std::string FileTitle(int index, const RecoveredFile& file) {
  return "File " + std::to_string(index + 1) + " at " + SecondsText(file.m_seconds);
}

}  // namespace

CaptureRun::CaptureRun(Session& session, Host& host, CaptureStream& stream, CaptureOptions options,
                       TakeStoredFiad take)
    : m_session(session),
      m_host(host),
      m_live(stream, options),
      m_options(std::move(options)),
      m_take(std::move(take)) {}

void CaptureRun::Say(const std::string& text) {
  m_session.m_log.Append(text);
}

Outcome CaptureRun::Begin() {
  if (Outcome opened = m_live.Open(); !opened) return opened;
  const SoundFormat format = m_live.Format();
  m_session.m_log.Append("\r\nCapture: ");
  m_session.m_log.AppendName(m_live.DeviceName());
  Say(", " + std::to_string(format.m_rate) + " Hz, " + std::to_string(format.m_channels) +
      (format.m_channels == 1 ? " channel" : " channels") + ", into ");
  m_session.m_log.AppendName(FileNamePart(m_options.m_masterPath));
  Say("\r\n");
  if (m_live.Channel() != -2 && format.m_channels > 1) {
    Say("Reading the " + ChannelName(m_live.Channel(), format.m_channels) + " channel.\r\n");
  }
  m_session.m_log.Show(m_host);
  if (m_options.m_pumpThread) m_live.Start();
  return Outcome::Ok();
}

// Files are named by their place on the tape (TAPE1 the first), also when an
// untrusted one is stored only at the end, after the files behind it.
std::string CaptureRun::Stored(const RecoveredFile& file, size_t place) {
  const std::string name = StoreRecoveredFile(
      m_session, m_host, file, ConvertedName{false, {}, static_cast<int>(place) + 1});
  if (!name.empty() && m_take) {
    const int slot = FindSlotByName(m_session.m_fiads, name);
    m_take(m_session.m_fiads.m_slots[static_cast<size_t>(slot)], name);
    DeleteFiad(m_session.m_fiads, m_host, 0);  // the newest item
  }
  m_host.FiadListChanged();
  return name;
}

void CaptureRun::Store(const RecoveredFile& file, size_t liveIndex) {
  if (m_liveNames.size() <= liveIndex) m_liveNames.resize(liveIndex + 1);
  m_liveNames[liveIndex] = Stored(file, liveIndex);
}

bool CaptureRun::Step() {
  const size_t before = m_session.m_log.Text().size();
  const CaptureNews news = m_live.Step();
  if (news.m_channelChosen != -2) {
    Say("Reading the " + ChannelName(news.m_channelChosen, m_live.Format().m_channels) +
        " channel, which carries the tape's signal.\r\n");
  }
  for (const CaptureGap& gap : news.m_gaps) Say(GapText(gap));
  // News comes file by file: what began, its records, whether it ended.
  std::vector<int> files(news.m_filesBegun);
  for (const RecordNews& told : news.m_records) files.push_back(told.m_file);
  for (const CaptureNews::Ended& end : news.m_filesEnded) files.push_back(end.m_file);
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  for (const int file : files) {
    const RecoveredFile& found = m_live.File(file);
    if (std::find(news.m_filesBegun.begin(), news.m_filesBegun.end(), file) !=
        news.m_filesBegun.end()) {
      Say(FileTitle(file, found) + ": " + std::to_string(found.m_announced) + " records\r\n");
    }
    for (const RecordNews& told : news.m_records) {
      if (told.m_file != file) continue;
      const RecoveredRecord& verdict = told.m_verdict;
      Say("  Rec #" + std::to_string(told.m_record + 1) + " at " +
          (verdict.m_seconds >= 0 ? SecondsText(verdict.m_seconds) : std::string("?")) + ": " +
          RecordVerdictText(verdict) + "\r\n");
    }
    for (const CaptureNews::Ended& end : news.m_filesEnded) {
      if (end.m_file != file) continue;
      const int bad = static_cast<int>(found.m_records.size()) - found.OkCount();
      const std::string summary =
          std::to_string(found.m_records.size()) + " records, " +
          (bad == 0 ? std::string("all read") : std::to_string(bad) + " BAD");
      if (end.m_trusted) {
        Say(FileTitle(file, found) + " ends: " + summary + ".\r\n");
        Store(found, static_cast<size_t>(file));
      } else {
        std::string where;
        for (const int r : end.m_touchedRecords) {
          where += (where.empty() ? "Rec #" : ", #") + std::to_string(r + 1);
        }
        where = where.empty() ? std::string("its head (leader, mark and count)") : where;
        Say(FileTitle(file, found) + " ends: " + summary + "; frames were lost in it (" + where +
            "), so it is not trusted and is read again from the master when the capture "
            "ends.\r\n");
      }
    }
  }
  for (const int dropped : news.m_filesDropped) {
    Say("(What began as file " + std::to_string(dropped + 1) + " was no file after all.)\r\n");
  }
  if (m_session.m_log.Text().size() != before) m_session.m_log.Show(m_host);
  return m_live.Running();
}

const CaptureResult& CaptureRun::Finish(const RecoverProgress& progress) {
  if (m_finished) return m_result;
  m_finished = true;
  m_live.Halt();
  while (!m_live.Drained()) Step();
  Step();
  m_result = m_live.Finish(progress);
  Say(CaptureEndMessage(m_result));
  m_names.clear();
  for (const CapturedFile& file : m_result.m_files) {
    const bool storedLive = file.m_liveIndex >= 0 &&
                            static_cast<size_t>(file.m_liveIndex) < m_liveNames.size() &&
                            !m_liveNames[static_cast<size_t>(file.m_liveIndex)].empty();
    if (storedLive && !file.m_reread) {
      m_names.push_back(m_liveNames[static_cast<size_t>(file.m_liveIndex)]);
      continue;
    }
    if (file.m_reread) {
      Say("File at " + SecondsText(file.m_file.m_seconds) + " read again from the master.\r\n");
    }
    m_names.push_back(Stored(file.m_file, m_names.size()));
  }
  RecoverResult report;
  report.m_tape = m_result.m_tape;
  report.m_names = m_names;
  m_session.m_log.Append("Recover: ");
  m_session.m_log.AppendName(FileNamePart(m_options.m_masterPath));
  Say("\r\n" + RecoverReport(report, FileNamePart(m_options.m_masterPath)));
  if (!m_result.m_master) Say(m_result.m_master.Message() + "\r\n");
  m_session.m_log.Show(m_host);
  return m_result;
}

bool CaptureRun::AllGood() const {
  if (m_result.m_files.empty()) return false;
  for (size_t f = 0; f < m_result.m_files.size(); ++f) {
    const RecoveredFile& file = m_result.m_files[f].m_file;
    if (file.OkCount() != static_cast<int>(file.m_records.size())) return false;
    if (f >= m_names.size() || m_names[f].empty()) return false;
  }
  return true;
}

std::string CaptureEndMessage(const CaptureResult& result) {
  std::string text = "Capture " + std::string(CaptureEndText(result.m_end)) + " at " +
                     SecondsText(result.m_seconds) + ".\r\n";
  if (!result.m_error.empty()) {
    text += result.m_error + "\r\nWhat was captured up to then is kept in the master and read.\r\n";
  }
  return text;
}

void LoadCaptureMaster(Session& session, Host& host, const std::string& path) {
  const std::string kept = session.m_log.Text();
  const OpenResult opened = OpenCommand(session, host, path);
  if (opened.m_kind != OpenKind::Wav) return;
  const std::string note = session.m_log.Text();
  session.m_log.Clear();
  session.m_log.Append(kept);
  // What Open says of the recording, without its fresh "** READY **".
  session.m_log.Append(note.starts_with(kReadyLog) ? note.substr(kReadyLog.size()) : note);
  session.m_log.Show(host);
}

}  // namespace tavlin
