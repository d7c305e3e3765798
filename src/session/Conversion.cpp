// The conversion run. The window is polled every 701 samples (Stop, the Status
// and Monitor boxes, the progress). Between polls the samples that need no
// test are taken in stretches straight from the reader's buffer; the others
// go one by one through the signal search and the recogniser. Nothing is
// allocated.

#include "session/Conversion.h"

#include <cstdio>
#include <span>
#include <string>

#include "core/Host.h"
#include "debug/Capture.h"
#include "decode/Monitor.h"
#include "decode/Volume.h"
#include "decode/WavReader.h"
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
      m_tape(session.m_tape, session.m_decoder.m_markAttempt, session.m_log, host, *this),
      m_setup{session.m_settings, session.m_templates, session.m_run.m_cellLimits} {}

// --- What the tape decoder reports -----------------------------------------

int64_t ConversionRun::ReadPosition() const {
  return m_wav.Position();
}

void ConversionRun::ReadAgainFrom(int64_t position) {
  m_wav.Seek(position);
}

// The file's summary is in the log: the file is stored, or gathered for the
// Debug window (which ends the run), and the search for the next file begins.
void ConversionRun::FileFinished() {
  RunState& run = m_session.m_run;
  ++run.m_filesFinished;
  StoreDecodedFile();
  BeginFileSearch();
  if (run.m_gatherDebug) run.m_runEndRequest = true;
}

void ConversionRun::StoreDecodedFile() {
  FiadList& list = m_session.m_fiads;
  int slot = 0;
  if (!m_session.m_run.m_gatherDebug) {
    slot = StoreConvertedFiad(list, m_session.m_tape, m_session.m_log, m_host);
  } else {
    CaptureRecords(m_session.m_capture, m_session.m_tape);
    if (m_host.RunDebugWindow(true)) slot = StoreSessionCapture(m_session, m_host);
  }
  if (slot < 0 && list.m_holdFullBoxes && IsFull(list)) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f s", m_wav.Position() / double(kSampleRate));
    m_notStored.push_back(list.m_fiadName + ", which ends at " + seconds);
  }
  // Otherwise nothing is stored: the capture keeps the records for later scans.
}

void ConversionRun::CountRead(int count) {
  DebugCapture& capture = m_session.m_capture;
  if (m_session.m_run.m_gatherDebug && capture.m_capturedCount == 0) {
    capture.m_capturedCount = static_cast<int16_t>(count);
  }
}

void ConversionRun::CopyAFound(int record, int64_t position) {
  // Noted with and without Debug: the workbench finds the record from here.
  if (record >= 1 && record <= kCaptureRecords) {
    m_session.m_capture.m_copyAFilePos[record] = position;
  }
}

void ConversionRun::RecordDone(int record, RecordOutcome outcome) {
  const bool good = outcome == RecordOutcome::Good;
  if (!good) ++m_session.m_run.m_failedRecords;
  // With Debug on, an unlocked record takes the state its copies earned.
  DebugCapture& capture = m_session.m_capture;
  if (m_session.m_run.m_gatherDebug && record >= 1 && record <= kCaptureRecords &&
      capture.m_recordLocked[record] == 0) {
    capture.m_recordState[record] = good ? Ok : Bad;
  }
}

void ConversionRun::ByteDecoded(int32_t index, int value) {
  if (m_session.m_run.m_statusOpen) m_host.ShowStatusByte(index, value);
}

void ConversionRun::RecordReached(int number, int count) {
  if (m_session.m_run.m_statusOpen) m_host.ShowStatusRecord(number, count);
}

// --- Bits -------------------------------------------------------------------

void ConversionRun::Deliver(BitDecision bit) {
  if (bit == BitDecision::One) m_tape.ReceiveOneBit();
  if (bit == BitDecision::Zero) m_tape.ReceiveZeroBit();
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

bool ConversionRun::Poll() {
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
    return true;
  }
  return false;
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
  log.Append(FileNamePart(run.m_wavPath));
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

RunEnd ConversionRun::Walk() {
  Session& session = m_session;
  RunState& run = session.m_run;
  DecoderState& decoder = session.m_decoder;
  const int32_t shift = session.m_settings.m_dcOffset - kCentreLevel;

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
      if (Poll()) return RunEnd::UserBreak;
    }
    decoder.m_currentSample = m_wav.ReadByte() + shift;
    if (!decoder.m_signalFound) SearchSignal(decoder, run.m_signalLimits, m_wav.Position());
    if (DecodeSample(decoder, m_setup, *this)) {
      session.m_log.Append("Lost Data Mark!!\r\n\r\n");
      return RunEnd::LostDataMark;
    }
    if (run.m_monitorOpen) {
      MonitorDrawSample(session.m_monitor, run.m_monitorTrace, session.m_settings,
                        decoder.m_currentSample);
    }
    if (run.m_runEndRequest) {
      run.m_runEndRequest = false;
      return RunEnd::EndRequested;
    }
  }
  return RunEnd::EndOfFile;
}

void ConversionRun::ShowHeldFullListBoxes() {
  FiadList& list = m_session.m_fiads;
  list.m_holdFullBoxes = false;
  if (!m_notStored.empty()) {
    std::string files = "The FIAD list is full and ";
    files += m_notStored.size() == 1 ? "this file of the recording was"
                                     : "these files of the recording were";
    files += " not stored:\r\n";
    for (const std::string& file : m_notStored) files += "  " + file + "\r\n";
    m_host.ShowMessage(std::string(kFiadListFullTitle), FiadListFullText(files));
  } else if (list.m_heldBecameFull) {
    m_host.ShowMessage(std::string(kFiadListNowFullTitle), std::string(kFiadListNowFullText));
  }
  list.m_heldBecameFull = false;
  m_notStored.clear();
}

RunResult ConversionRun::Run() {
  RunState& run = m_session.m_run;
  run.m_runEndRequest = false;
  run.m_filesFinished = 0;
  run.m_failedRecords = 0;
  m_session.m_fiads.m_holdFullBoxes = true;

  const int64_t dataStart = FindDataStart(m_wav);
  MeasureVolume(m_session.m_settings, m_host, m_wav, dataStart);
  // Only the Status box is read here; Stop is acted on at the polls.
  if (m_host.PollRun().m_statusTicked) OpenStatus();
  m_wav.Seek(dataStart - 1);
  BeginFileSearch();

  const RunEnd end = Walk();

  m_session.m_log.Append("\r\n\r\nEnd of Wav File\r\n\r\n");
  m_session.m_log.Show(m_host);
  // Read to its end: the bar says so (the last poll came up to 701 samples before).
  if (end == RunEnd::EndOfFile) m_host.SetProgress(100);
  m_host.FocusFiadList();
  CloseStatus();
  CloseMonitor();
  ShowHeldFullListBoxes();
  return RunResult{end, run.m_filesFinished, run.m_failedRecords};
}

// --- Entry points ---------------------------------------------------------------

RunResult RunConversion(Session& session, Host& host) {
  WavReader wav;
  if (!wav.Open(session.m_run.Recording())) {
    host.ShowMessage("File Error", "Error accessing file.");
    host.FocusFiadList();
    return RunResult{RunEnd::FileError, 0, 0};
  }
  return RunConversionOn(session, host, wav);
}

RunResult RunConversionOn(Session& session, Host& host, WavReader& wav) {
  ConversionRun run(session, host, wav);
  return run.Run();
}

std::string AfterRunHint(const RunResult& result) {
  if (result.m_end != RunEnd::EndOfFile) return {};
  if (result.m_filesFinished == 0) {
    return "No file was completed. If the recording starts right at the tape's leader, set Skip "
           "Time to 0 in Project > Tuning, or try Project > Recover.";
  }
  if (result.m_failedRecords > 0) {
    return "Some records were read in neither copy. Try Project > Recover, or record the tape "
           "again.";
  }
  return {};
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
