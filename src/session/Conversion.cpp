// The conversion run. The window is polled every 701 samples (Stop, the Status
// and Monitor boxes, the progress, and whether to pause). Between polls the
// samples that need no test are taken in stretches straight from the reader's
// buffer; the others go one by one through the signal search and the
// recogniser. Nothing is allocated.

#include "session/Conversion.h"

#include <cstdio>
#include <span>
#include <string>

#include "core/FileAccess.h"
#include "core/Host.h"
#include "debug/Capture.h"
#include "decode/Monitor.h"
#include "decode/Volume.h"
#include "decode/WavReader.h"
#include "session/OpenCommand.h"
#include "session/Session.h"

namespace tavlin {

namespace {

constexpr int64_t kLogPositionBase = 45;  // the log counts positions from here

int Percent(int64_t offset, int64_t length) {
  return length > 0 ? static_cast<int>(offset * 100 / length) : 0;
}

}  // namespace

ConversionRun::ConversionRun(Session& session, Host& host, WavReader& wav)
    : m_session(session),
      m_host(host),
      m_wav(wav),
      m_tape(session.m_tape, session.m_decoder.m_markAttempt, session.m_log),
      m_setup{session.m_settings, session.m_templates, session.m_run.m_cellLimits} {}

// --- What the tape decoder did ----------------------------------------------

// In the order the tape decoder met them. A read-again comes first: what the
// bit does after it sees the recording as read from the new place.
void ConversionRun::ActOn(const TapeEvents& events) {
  Session& session = m_session;
  RunState& run = session.m_run;
  DebugCapture& capture = session.m_capture;
  if (events.m_readAgainFrom != TapeEvents::kNone) m_wav.Seek(events.m_readAgainFrom);
  // Noted with and without Debug: the workbench finds the record from here.
  const int copyA = events.m_copyARecord;
  if (copyA >= 1 && copyA <= kCaptureRecords)
    capture.m_copyAFilePos[copyA] = events.m_copyAPosition;
  if (events.m_countRead >= 0 && run.m_gatherDebug && capture.m_capturedCount == 0) {
    capture.m_capturedCount = events.m_countRead;
  }
  if (events.m_reachedRecord > 0 && run.m_statusOpen) {
    m_host.ShowStatusRecord(events.m_reachedRecord, events.m_reachedCount);
  }
  if (const int record = events.m_recordDone; record > 0) {
    const bool good = events.m_recordOutcome == RecordOutcome::Good;
    if (!good) ++run.m_failedRecords;
    // With Debug on, an unlocked record takes the state its copies earned, and
    // the bytes they gave.
    if (run.m_gatherDebug) CaptureVerdict(capture, session.m_tape, record, good);
  }
  if (events.m_fileDone) FileFinished();
  if (events.m_byteIndex > 0 && run.m_statusOpen) {
    m_host.ShowStatusByte(events.m_byteIndex, events.m_byteValue);
  }
}

// The file's summary is in the log: it is stored and the search for the next
// file begins. With Debug on it is gathered into the capture, and the run
// ends once the Debug window, which the walk's caller runs, has said whether
// to store it.
void ConversionRun::FileFinished() {
  RunState& run = m_session.m_run;
  ++run.m_filesFinished;
  if (run.m_gatherDebug) {
    CaptureRecords(m_session.m_capture, m_session.m_tape);
    run.m_runEndRequest = true;
    return;
  }
  NoteIfNotStored(StoreDecodedFile());
  BeginFileSearch();
}

int ConversionRun::StoreDecodedFile() {
  FiadList& list = m_session.m_fiads;
  RunState& run = m_session.m_run;
  run.m_storedFileEnd = m_wav.Position();
  const int slot = StoreConvertedFiad(list, m_session.m_tape, m_session.m_log, m_host,
                                      ConvertedName{false, {}, m_taken + 1, run.m_nameStem});
  if (slot >= 0 && run.m_takeStored) {
    run.m_takeStored(list.m_slots[slot].m_fiad, SlotName(list, slot));
    DeleteFiad(list, m_host, 0);  // the newest item
    ++m_taken;
  }
  return slot;
}

// A file the full list could not take is named in the box at the run's end.
void ConversionRun::NoteIfNotStored(int slot) {
  const FiadList& list = m_session.m_fiads;
  const RunState& run = m_session.m_run;
  if (slot < 0 && list.m_holdFullBoxes && IsFull(list)) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f s", m_wav.Position() / double(kSampleRate));
    // Named as it would have been stored, and by its place on the recording.
    m_notStored.push_back(FreeTapeName(list, static_cast<int>(m_notStored.size())) + ": file " +
                          std::to_string(run.m_filesFinished) + ", which ends at " + seconds);
  }
  // Otherwise nothing is stored: the capture keeps the records for later scans.
}

void ConversionRun::DebugWindowClosed(bool storeFiad) {
  RunState& run = m_session.m_run;
  if (!run.m_runEndRequest) return;
  run.m_runEndRequest = false;
  NoteIfNotStored(storeFiad ? StoreSessionCapture(m_session, m_host) : 0);
  BeginFileSearch();
  m_ended = true;
  m_end = RunEnd::EndRequested;
}

// --- Bits -------------------------------------------------------------------

void ConversionRun::Deliver(BitDecision bit) {
  ConversionLog& log = m_session.m_log;
  const size_t logged = log.Text().size();
  const int64_t position = m_wav.Position();
  const TapeEvents& events =
      bit == BitDecision::One ? m_tape.ReceiveOneBit(position) : m_tape.ReceiveZeroBit(position);
  // What the tape decoder wrote is shown before the run adds to it.
  if (log.Text().size() != logged) log.Show(m_host);
  if (events.m_any) ActOn(events);
  RunState& run = m_session.m_run;
  if (run.m_monitorOpen) MonitorBitMarker(m_session.m_monitor, run.m_monitorTrace);
  m_session.m_decoder.m_cellPos = 1;
}

// --- The windows --------------------------------------------------------------

void ConversionRun::OpenStatus() {
  RunState& run = m_session.m_run;
  if (run.m_statusOpen) return;
  m_host.OpenStatusWindow();
  run.m_statusOpen = true;
  m_host.ShowStatusFileSize(StatusFileSize(m_wav.Length()));
}

void ConversionRun::CloseStatus() {
  RunState& run = m_session.m_run;
  if (!run.m_statusOpen) return;
  m_host.CloseStatusWindow();
  run.m_statusOpen = false;
}

void ConversionRun::CloseMonitor() {
  RunState& run = m_session.m_run;
  if (!run.m_monitorOpen) return;
  m_host.CloseMonitorWindow();
  run.m_monitorOpen = false;
}

ConversionRun::PollAnswer ConversionRun::Poll() {
  RunState& run = m_session.m_run;
  const Host::RunPoll boxes = m_host.PollRun();

  if (boxes.m_statusTicked) {
    OpenStatus();
  } else {
    CloseStatus();
  }
  if (boxes.m_monitorTicked && !run.m_monitorOpen) {
    m_host.OpenMonitorWindow();
    run.m_monitorOpen = true;
    MonitorOpened(m_session.m_monitor, run.m_monitorTrace);
  } else if (!boxes.m_monitorTicked) {
    CloseMonitor();
  }
  if (run.m_monitorOpen) m_host.RepaintMonitor(m_session.m_monitor.View());

  const int64_t offset = m_wav.Position();
  m_host.SetProgress(Percent(offset, m_wav.Length()));
  if (run.m_statusOpen) m_host.ShowStatusWavPos(offset);
  if (boxes.m_stop) {
    m_session.m_log.Append("\r\nUser Break..\r\n\r\n");
    return PollAnswer::Stop;
  }
  return boxes.m_pause ? PollAnswer::Pause : PollAnswer::Go;
}

// --- The walk -----------------------------------------------------------------

void ConversionRun::BeginFileSearch() {
  Session& session = m_session;
  RunState& run = session.m_run;
  const TuningSettings& settings = session.m_settings;

  session.m_tape.StartFile();
  session.m_decoder.StartFileSearch();
  run.m_monitorTrace = MonitorTrace{};
  if (run.m_monitorOpen) MonitorClear(session.m_monitor);

  ConversionLog& log = session.m_log;
  log.Append("\r\nWav File:");
  log.AppendName(FileNamePart(run.m_wavPath));
  log.Append("\r\nPosition:");
  log.AppendNumber(m_wav.Position() - kLogPositionBase);
  log.Append("\r\nLocating File sync\r\n");
  log.Show(m_host);

  LoadTemplates(settings, session.m_templates);
  ScaleTemplates(settings, session.m_templates);
  run.m_cellLimits = CellTestLimits(settings, session.m_decoder.m_nominalCellEnd);
  run.m_signalLimits = SignalSearchLimits(settings);

  const int64_t skipped =
      m_wav.Position() + static_cast<int64_t>(settings.m_skipTime) * kSampleRate;
  if (skipped < m_wav.Length()) m_wav.Seek(skipped);
}

// One sample through the signal search and the recogniser, and onto the
// Monitor. False when the walk stops after it: the data mark is lost for good
// (the run ends), or a file read with Debug on has ended.
bool ConversionRun::TakeSample(int32_t shift) {
  Session& session = m_session;
  RunState& run = session.m_run;
  DecoderState& decoder = session.m_decoder;
  decoder.m_currentSample = m_wav.ReadByte() + shift;
  if (!decoder.m_signalFound) SearchSignal(decoder, run.m_signalLimits, m_wav.Position());
  if (DecodeSample(decoder, m_setup, *this)) {
    session.m_log.Append("Lost Data Mark!!\r\n\r\n");
    m_ended = true;
    m_end = RunEnd::LostDataMark;
    return false;
  }
  if (run.m_monitorOpen) {
    MonitorDrawSample(session.m_monitor, run.m_monitorTrace, session.m_settings,
                      decoder.m_currentSample);
  }
  return !run.m_runEndRequest;
}

ConversionRun::WalkStop ConversionRun::WalkOn() {
  Session& session = m_session;
  RunState& run = session.m_run;
  DecoderState& decoder = session.m_decoder;
  const int32_t shift = session.m_settings.m_dcOffset - kCentreLevel;
  const auto stopped = [&run] {
    return run.m_runEndRequest ? WalkStop::DebugFileEnded : WalkStop::End;
  };

  // A step that paused at a poll goes on with the sample after it.
  if (m_pausedAtPoll) {
    m_pausedAtPoll = false;
    if (!TakeSample(shift)) return stopped();
  }
  while (!m_wav.AtEnd()) {
    // A stretch of samples that need no test (TakePlainSamples), up to the
    // sample before the next poll, so every poll comes at the same sample as
    // when the samples are taken one by one. The Monitor draws every sample:
    // while it is open, each goes the long way.
    if (m_useStretches && !run.m_monitorOpen) {
      const int64_t beforePoll = kPollInterval - 1 - run.m_pollCounter;
      const int64_t offset = m_wav.Position();
      const std::span<const uint8_t> ahead = m_wav.Ahead(beforePoll);
      const size_t taken =
          TakePlainSamples(decoder, m_setup, run.m_signalLimits, ahead, shift, offset);
      m_wav.Skip(static_cast<int64_t>(taken));
      run.m_pollCounter = static_cast<int16_t>(run.m_pollCounter + taken);
      // The stretch ended at a poll, the buffer's end or the file's end: look
      // again. Otherwise the next sample needs its tests.
      if (!ahead.empty() && taken == ahead.size()) continue;
    }

    if (++run.m_pollCounter >= kPollInterval) {
      run.m_pollCounter = 0;
      const PollAnswer answer = Poll();
      if (answer == PollAnswer::Stop) {
        m_ended = true;
        m_end = RunEnd::UserBreak;
        return WalkStop::End;
      }
      if (answer == PollAnswer::Pause) {
        m_pausedAtPoll = true;
        return WalkStop::Pause;
      }
    }
    if (!TakeSample(shift)) return stopped();
  }
  m_ended = true;
  m_end = RunEnd::EndOfFile;
  return WalkStop::End;
}

// The volume over the whole recording, a piece at a time; then the walk's
// start: the Status box and the first file search.
bool ConversionRun::Measure() {
  if (!m_volume) return true;
  while (m_volume->Step()) {
    if (m_host.PauseWanted()) return false;
  }
  m_volume.reset();
  // Only the Status box is read here; Stop is acted on at the polls.
  if (m_host.PollRun().m_statusTicked) OpenStatus();
  m_wav.Seek(m_dataStart - 1);
  BeginFileSearch();
  return true;
}

RunStep ConversionRun::Continue() {
  // A Debug file's end waits for its window's answer.
  if (m_session.m_run.m_runEndRequest) return RunStep::DebugFileEnded;
  if (m_ended) return RunStep::Ended;
  if (!Measure()) return RunStep::Paused;
  switch (WalkOn()) {
    case WalkStop::Pause:
      return RunStep::Paused;
    case WalkStop::DebugFileEnded:
      return RunStep::DebugFileEnded;
    case WalkStop::End:
      break;
  }
  return RunStep::Ended;
}

RunEnd ConversionRun::Walk() {
  for (;;) {
    switch (Continue()) {
      case RunStep::Paused:
        break;
      case RunStep::DebugFileEnded:
        DebugWindowClosed(m_host.RunDebugWindow(true));
        break;
      case RunStep::Ended:
        return m_end;
    }
  }
}

void ConversionRun::ShowHeldFullListBoxes() {
  tavlin::ShowHeldFullListBoxes(m_session.m_fiads, m_host, m_notStored);
  m_notStored.clear();
}

void ConversionRun::Begin() {
  RunState& run = m_session.m_run;
  run.m_runEndRequest = false;
  run.m_filesFinished = 0;
  run.m_failedRecords = 0;
  m_session.m_fiads.m_holdFullBoxes = true;
  m_pausedAtPoll = false;
  m_ended = false;
  m_end = RunEnd::EndOfFile;

  m_dataStart = FindDataStart(m_wav);
  m_volume.emplace(m_session.m_settings, m_host, m_wav, m_dataStart);
}

RunResult ConversionRun::Finish() {
  RunState& run = m_session.m_run;
  // A read that failed (also in the volume measurement) ended the recording
  // where it failed: the files before it were read and stored, and the run
  // says what happened.
  if (m_end == RunEnd::EndOfFile && !m_wav.Error().empty()) m_end = RunEnd::ReadError;
  // The recording ended inside a file: its count was read, its last record not.
  const TapeBlockState& block = m_session.m_tape.m_block;
  const bool cut = m_end == RunEnd::EndOfFile && block.m_recordNumber >= 1 &&
                   block.m_recordNumber <= block.m_recordCount;

  if (m_end == RunEnd::ReadError) {
    m_session.m_log.Append("\r\n\r\nRead Error: " + m_wav.Error() + "\r\n\r\n");
  } else {
    m_session.m_log.Append("\r\n\r\nEnd of Wav File\r\n\r\n");
  }
  m_session.m_log.Show(m_host);
  // Read to its end: the bar says so (the last poll came up to 701 samples before).
  if (m_end == RunEnd::EndOfFile) m_host.SetProgress(100);
  m_host.FocusFiadList();
  CloseStatus();
  CloseMonitor();
  ShowHeldFullListBoxes();
  if (m_end == RunEnd::ReadError) {
    m_host.ShowMessage(std::string(kFileErrorTitle),
                       ReadErrorText(FileNamePart(run.m_wavPath), m_wav.Error()));
  }
  return RunResult{m_end, run.m_filesFinished, run.m_failedRecords, cut ? block.m_recordNumber : 0,
                   cut ? block.m_recordCount : 0};
}

RunResult ConversionRun::Run() {
  Begin();
  Walk();
  return Finish();
}

// --- Entry points ---------------------------------------------------------------

bool OpenRunRecording(Session& session, Host& host, WavReader& wav) {
  if (wav.Open(session.m_run.Recording())) return true;
  host.ShowMessage("File Error", FileAccessErrorText(session.m_run.m_wavPath));
  host.FocusFiadList();
  return false;
}

RunResult RunConversion(Session& session, Host& host) {
  WavReader wav;
  if (!OpenRunRecording(session, host, wav)) return RunResult{RunEnd::FileError, 0, 0};
  return RunConversionOn(session, host, wav);
}

RunResult RunConversionOn(Session& session, Host& host, WavReader& wav) {
  ConversionRun run(session, host, wav);
  return run.Run();
}

std::string CutFileText(const RunResult& result, const HintWords& words) {
  if (result.m_cutCount == 0) return {};
  const int read = result.m_cutRecord - 1;
  std::string text = "the recording ends in record " + std::to_string(result.m_cutRecord) + " of " +
                     std::to_string(result.m_cutCount);
  if (read == 0) return text + " before any of its records was read";
  return text + "; " + std::to_string(read) + (read == 1 ? " record was" : " records were") +
         " read; " + std::string(words.m_recover) + " keeps them";
}

std::string AfterRunHint(const RunResult& result, const HintWords& words) {
  if (result.m_end != RunEnd::EndOfFile) return {};
  if (std::string cut = CutFileText(result, words); !cut.empty()) {
    cut.front() = 'T';
    return cut + ".";
  }
  if (result.m_filesFinished == 0) {
    return "No file was completed. If the recording starts right at the tape's leader, " +
           std::string(words.m_skipTimeZero) + ", or try " + std::string(words.m_recover) + ".";
  }
  if (result.m_failedRecords > 0) {
    return "Some records were read in neither copy. Try " + std::string(words.m_recover) +
           ", or record the tape again.";
  }
  return {};
}

std::string ReadErrorText(std::string_view fileName, const std::string& reason) {
  return "Error reading " + std::string(fileName) + ": " + reason +
         ".\r\nThe files found before it are kept.";
}

std::string StatusFileSize(int64_t length) {
  if (length < 0) length = 0;
  return std::to_string((length + 512) / 1024) + "Kb";
}

std::string_view FileNamePart(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace tavlin
