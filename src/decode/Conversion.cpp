// The conversion run. The window is polled every 701 samples (Stop, the Status
// and Monitor boxes, the progress); between polls each sample costs a few
// comparisons, and nothing is allocated.

#include "decode/Conversion.h"

#include <cmath>
#include <string>

#include "core/Host.h"
#include "core/Session.h"
#include "decode/BitRecognition.h"
#include "decode/Monitor.h"
#include "decode/Volume.h"
#include "decode/WavReader.h"
#include "tape/TapeDecoder.h"

namespace tavlin {

namespace {

constexpr int64_t kFirstTagPosition = 36;  // 1-based positions searched for "data"
constexpr int64_t kLastTagPosition = 1000;
// With the tag's first letter at position 37, the result is 47. It is still a 1-based position, so
// one is taken off before it is used for seeking.
constexpr int64_t kTagToSamples = 10;     // DataStart is the tag's position + 10
constexpr int64_t kLogPositionBase = 45;  // the log counts positions from here
constexpr int kHitsForSignal = 15000;     // hits without a long gap that make a signal
constexpr int64_t kLongestHitGap = 40;    // samples between two hits of one signal
constexpr int kNominalCellEnd = 33;       // the position after a cell's 32nd sample

// Multiplies before dividing, because offset / length in whole numbers would be 0 until the end:
// 701 of 2804 gives 70100 / 2804 = 25. An empty file gives 0 instead of a division by zero.
int Percent(int64_t offset, int64_t length) {
  return length > 0 ? static_cast<int>(offset * 100 / length) : 0;
}

// Can be called at every poll: the flag lets only the first call open the window, and the file
// size is sent just that once.
void OpenStatus(RunContext& context) {
  RunState& run = context.m_session.m_run;
  if (run.m_statusOpen) return;
  context.m_host.OpenStatusWindow();
  run.m_statusOpen = true;
  context.m_host.ShowStatusFileSize(StatusFileSizeText(context.m_wav.Length()));
}

void CloseStatus(RunContext& context) {
  RunState& run = context.m_session.m_run;
  if (!run.m_statusOpen) return;
  context.m_host.CloseStatusWindow();
  run.m_statusOpen = false;
}

void CloseMonitor(RunContext& context) {
  RunState& run = context.m_session.m_run;
  if (!run.m_monitorOpen) return;
  context.m_host.CloseMonitorWindow();
  run.m_monitorOpen = false;
}

// The poll every 701 samples. True when the user pressed Stop.
bool Poll(RunContext& context) {
  Session& session = context.m_session;
  RunState& run = session.m_run;
  Host& host = context.m_host;
  const Host::RunPoll boxes = host.PollRun();

  if (boxes.m_statusTicked) {
    OpenStatus(context);
  } else {
    CloseStatus(context);
  }
  if (boxes.m_monitorTicked && !run.m_monitorOpen) {
    host.OpenMonitorWindow();
    run.m_monitorOpen = true;
    // Comes after the flag is set, and before the repaint below, which then already covers a
    // window opened at this poll.
    MonitorOpened(session);
  } else if (!boxes.m_monitorTicked) {
    CloseMonitor(context);
  }
  if (run.m_monitorOpen) host.RepaintMonitor(session.m_monitor.View());

  const int64_t offset = context.m_wav.Position();
  host.SetProgress(Percent(offset, context.m_wav.Length()));
  if (run.m_statusOpen) host.ShowStatusWavPos(offset);
  // Tested last, so the boxes and the progress are still brought up to date at the poll that ends
  // the run. The text is only appended here; RunConversionOn shows the log.
  if (boxes.m_stop) {
    session.m_log.Append("\r\nUser Break..\r\n\r\n");
    return true;
  }
  return false;
}

// One sample while the tape signal has not been found: more than 15000 loud
// samples with no gap of more than 40 between two of them make the signal.
void SearchSignal(RunContext& context) {
  Session& session = context.m_session;
  DecoderState& decoder = session.m_decoder;
  const RunState& run = session.m_run;
  const int32_t sample = decoder.m_currentSample;
  // A sample exactly on either limit still counts as quiet and leaves the count and the last hit
  // untouched.
  if (sample <= run.m_signalUpper && sample >= run.m_signalLower) return;
  ++decoder.m_hitCount;
  const int64_t offset = context.m_wav.Position();
  // Runs after the increment, so a hit that follows a long gap counts as 0, not 1. After a hit at
  // offset 100, one at 140 goes on counting and one at 141 starts again.
  if (offset - decoder.m_lastHitOffset > kLongestHitGap) decoder.m_hitCount = 0;
  decoder.m_lastHitOffset = offset;
  if (decoder.m_hitCount > kHitsForSignal) decoder.m_signalFound = true;
}

RunEnd WalkSamples(RunContext& context) {
  Session& session = context.m_session;
  RunState& run = session.m_run;
  DecoderState& decoder = session.m_decoder;
  WavReader& wav = context.m_wav;
  const int32_t shift = session.m_settings.m_dcOffset - kCentreLevel;

  while (!wav.AtEnd()) {
    // The poll comes before the read, so a Stop leaves the next sample unread.
    if (++run.m_pollCounter >= kPollInterval) {
      run.m_pollCounter = 0;
      if (Poll(context)) return RunEnd::UserBreak;
    }
    decoder.m_currentSample = wav.ReadByte() + shift;
    // Must come before DecodeSample: the sample that completes the signal is then already decoded
    // with the signal found.
    if (!decoder.m_signalFound) SearchSignal(context);
    if (DecodeSample(context)) {
      session.m_log.Append("Lost Data Mark!!\r\n\r\n");
      return RunEnd::LostDataMark;
    }
    if (run.m_monitorOpen) MonitorDrawSample(session);
    // Looked at after every sample, so a request raised while decoding ends the walk before
    // another sample is read. On the last sample it takes precedence over EndOfFile.
    if (run.m_runEndRequest) {
      run.m_runEndRequest = false;
      return RunEnd::EndRequested;
    }
  }
  return RunEnd::EndOfFile;
}

}  // namespace

// Accepts both kinds of slash. The result is a view into the caller's path, which must outlive it;
// a path ending in a slash gives an empty name.
std::string_view FileNamePart(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Tries each position in turn and takes the first match; ByteAt counts from 0, hence p - 1 for the
// tag's first letter. Without a tag the result is 36 + 10 = 46, the same as for a tag at position
// 36.
int64_t FindDataStart(WavReader& wav) {
  int64_t found = kFirstTagPosition;
  for (int64_t p = kFirstTagPosition; p <= kLastTagPosition; ++p) {
    if (wav.ByteAt(p - 1) == 'd' && wav.ByteAt(p) == 'a' && wav.ByteAt(p + 1) == 't' &&
        wav.ByteAt(p + 2) == 'a') {
      found = p;
      break;
    }
  }
  return found + kTagToSamples;
}

void BeginFileSearch(RunContext& context) {
  Session& session = context.m_session;
  DecoderState& decoder = session.m_decoder;
  RunState& run = session.m_run;
  const TuningSettings& settings = session.m_settings;
  WavReader& wav = context.m_wav;

  ResetTapeFile(session);
  // Set before PrepareCellTests below, since the limits of the cell tests depend on the nominal
  // cell end as well as on the settings.
  decoder.m_nominalCellEnd = kNominalCellEnd;
  decoder.m_signalFound = false;
  decoder.m_hitCount = 0;
  decoder.m_lastHitOffset = 0;
  decoder.m_cellPos = 1;
  decoder.m_currentSample = kCentreLevel;
  decoder.m_markAttempt = 0;
  run.m_monitorX = 0;
  run.m_monitorPrevX = 0;
  run.m_monitorPrevY = kCentreLevel;
  if (run.m_monitorOpen) MonitorClear(session);

  ConversionLog& log = session.m_log;
  log.Append("\r\nWav File:");
  log.Append(FileNamePart(run.m_wavPath));
  log.Append("\r\nPosition:");
  log.AppendNumber(wav.Position() - kLogPositionBase);
  log.Append("\r\nLocating File sync\r\n");
  session.m_log.Show(context.m_host);

  LoadTemplates(settings, session.m_templates);
  // Works on the rows just loaded, so the two calls must keep this order.
  ScaleTemplates(settings, session.m_templates);
  PrepareCellTests(session);
  const SignalLimits limits = SignalSearchLimits(settings);
  run.m_signalUpper = limits.m_upper;
  run.m_signalLower = limits.m_lower;

  // One byte is one sample, so time x rate is a distance in bytes. A skip that would reach or pass
  // the end of the file is ignored, and the search starts where the reader stands. The position
  // logged above is the one before the skip.
  const int64_t skipped = wav.Position() + static_cast<int64_t>(settings.m_skipTime) * kSampleRate;
  if (skipped < wav.Length()) wav.Seek(skipped);
}

// A file that cannot be opened returns at once with zero counts, before the log or the run's
// counters are touched.
RunResult RunConversion(Session& session, Host& host) {
  WavReader wav;
  if (!wav.Open(session.m_run.m_wavPath)) {
    host.ShowMessage("File Error", "Error accessing file.");
    host.FocusFiadList();
    return RunResult{RunEnd::FileError, 0, 0};
  }
  RunResult result = RunConversionOn(session, host, wav);
  wav.Close();
  return result;
}

// Works on a reader that is already open and leaves closing it to the caller.
RunResult RunConversionOn(Session& session, Host& host, WavReader& wav) {
  RunState& run = session.m_run;
  // A request left over from an earlier run would otherwise end this one after its first sample.
  run.m_runEndRequest = false;
  run.m_filesFinished = 0;
  run.m_failedRecords = 0;
  RunContext context{session, host, wav};

  const int64_t dataStart = FindDataStart(wav);
  MeasureVolume(session, host, wav, dataStart);
  // Only the Status box is read here; Stop is acted on at the polls.
  if (host.PollRun().m_statusTicked) OpenStatus(context);
  // Turns the 1-based position into an offset from 0, and puts the reader at the start of the
  // samples wherever the steps before left it. BeginFileSearch logs and skips from here, so it has
  // to follow.
  wav.Seek(dataStart - 1);
  BeginFileSearch(context);

  const RunEnd end = WalkSamples(context);

  // Written for every way the walk can end, so after a Stop or a lost data mark it follows that
  // message.
  session.m_log.Append("\r\n\r\nEnd of Wav File\r\n\r\n");
  session.m_log.Show(host);
  host.FocusFiadList();
  CloseStatus(context);
  CloseMonitor(context);
  return RunResult{end, run.m_filesFinished, run.m_failedRecords};
}

}  // namespace tavlin
