#pragma once
// The conversion run: a cassette recording is walked sample by sample from its
// "data" tag to its end; bit recognition and the tape layer turn the samples
// into tape files, each stored as a FIAD (or, with Debug on, gathered for the
// Debug window). A recording may hold several files.
//
// The run wires the layers together: it feeds samples to the recogniser,
// receives its bits (BitSink) and hands them to the tape decoder, and acts on
// what the tape decoder returns for each bit (TapeEvents) once it has
// returned: a stretch to read again, a finished record or file, the Status
// window and the debug capture.
//
// A run goes in steps: it returns to its caller at a poll when the host asks
// to pause (so a window can paint and take its events between the steps,
// never from inside the run), and at the end of a file read with Debug on,
// whose Debug window the caller runs before the run goes on.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decode/BitRecognition.h"
#include "decode/Volume.h"
#include "tape/TapeDecoder.h"

namespace tavlin {

class Host;
class WavReader;
struct Session;

enum class RunEnd : uint8_t {
  FileError,     // the recording could not be opened; nothing else happened
  EndOfFile,     // every sample was read
  UserBreak,     // Stop was pressed
  LostDataMark,  // ten searches for a data mark failed at the same place
  EndRequested,  // a file was finished with Debug on
  ReadError,     // the recording could not be read on (the files before stay stored)
};

struct RunResult {
  RunEnd m_end = RunEnd::EndOfFile;
  int m_filesFinished = 0;  // tape files read to their last record
  int m_failedRecords = 0;  // records whose two copies both failed
  // A recording that ends inside a file (cut short while it was recorded):
  // the record it ends in and the file's record count; 0 and 0 otherwise.
  // The records before it were read, and the file is not stored.
  int m_cutRecord = 0;
  int m_cutCount = 0;
};

// The box a run that could not read its recording on shows (also what the
// command line prints): the reader's reason and what was kept.
std::string ReadErrorText(std::string_view fileName, const std::string& reason);

// The Start button: converts the recording at session.m_run.m_wavPath. The
// caller disables its controls around the call and takes session.m_run's
// m_gatherDebug from the Debug box before it.
RunResult RunConversion(Session& session, Host& host);

// The same run on a recording that is already open (from a file or memory).
RunResult RunConversionOn(Session& session, Host& host, WavReader& wav);

// Opens the recording at session.m_run for a run; when it cannot be read, a
// "File Error" box says so and false is returned.
bool OpenRunRecording(Session& session, Host& host, WavReader& wav);

// Where a step of a run stopped.
enum class RunStep : uint8_t {
  Paused,          // the host asked to pause at a poll: Continue when it is ready
  DebugFileEnded,  // a file was read with Debug on: run the Debug window, then DebugWindowClosed
  Ended,           // the run is over: Finish
};

// One run's wiring, for RunConversionOn, for a host that drives it in steps,
// and for tests that feed it bits or start it at a chosen read position.
class ConversionRun final : public BitSink {
 public:
  ConversionRun(Session& session, Host& host, WavReader& wav);

  // The whole run from the "data" tag to the end in one call: Begin, Walk
  // and Finish.
  RunResult Run();

  // The same run in steps: Begin once; Continue until it says Ended, and
  // after a DebugFileEnded answer with DebugWindowClosed first; then Finish.
  // Begin finds the "data" tag and starts the volume measurement; the first
  // steps measure, then open the Status window when its box is ticked and
  // begin the first file search.
  void Begin();
  // Walks on from where the last step stopped.
  RunStep Continue();
  // The Debug window at the end of a Debug file was closed: with "Store
  // FIAD" the capture is stored; the run then ends.
  void DebugWindowClosed(bool storeFiad);
  // The run's end in the log and the windows, and the FIAD list's held boxes.
  RunResult Finish();

  // Resets the per-file state, loads and scales the templates, writes the
  // search lines to the log and skips SkipTime seconds of the recording.
  void BeginFileSearch();
  // Continues to the run's end (Stop, a lost mark, a Debug file's end after
  // its Debug window, or the end of the recording), whatever the host says
  // about pausing; the Debug window is run through the host.
  RunEnd Walk();
  // With false the walk takes every sample on its own, through SearchSignal
  // and DecodeSample, never a stretch at once: the same run, more slowly, for
  // tests that compare the two.
  void UseStretches(bool use) { m_useStretches = use; }

  // BitSink: the bit goes to the tape layer, and the run acts on what it did;
  // then the Monitor marks it and the next cell starts.
  void Deliver(BitDecision bit) override;

 private:
  enum class PollAnswer : uint8_t { Go, Pause, Stop };
  enum class WalkStop : uint8_t { Pause, DebugFileEnded, End };

  bool Measure();  // false when the host asked to pause before the volume was measured
  WalkStop WalkOn();
  bool TakeSample(int32_t shift);  // false when the walk stops after it
  PollAnswer Poll();
  void ActOn(const TapeEvents& events);
  void FileFinished();
  int StoreDecodedFile();
  void NoteIfNotStored(int slot);
  void OpenStatus();
  void CloseStatus();
  void CloseMonitor();
  void ShowHeldFullListBoxes();

  Session& m_session;
  Host& m_host;
  WavReader& m_wav;
  TapeDecoder m_tape;
  RecognitionSetup m_setup;
  std::vector<std::string> m_notStored;  // files the full list could not take, held for the end
  int m_taken = 0;                       // FIADs handed to RunState::m_takeStored
  bool m_useStretches = true;
  std::optional<VolumeMeasurement> m_volume;  // from Begin until the walk starts
  int64_t m_dataStart = 0;
  bool m_pausedAtPoll = false;  // the last step paused at a poll, before its sample
  bool m_ended = false;
  RunEnd m_end = RunEnd::EndOfFile;
};

// The Status window's "File Size": bytes / 1024 rounded half up, then "Kb".
std::string StatusFileSize(int64_t length);

// How a face names what its hints suggest.
struct HintWords {
  std::string_view m_skipTimeZero;  // how Skip Time is set to 0
  std::string_view m_recover;       // how Recover is reached
};
inline constexpr HintWords kWindowHintWords = {"set Skip Time to 0 in Project > Tuning",
                                               "Project > Recover"};

// What the recording's cut-short file came to ("the recording ends in record
// 10 of 10; 9 records were read; Project > Recover keeps them"); empty when
// the recording did not end inside a file.
std::string CutFileText(const RunResult& result, const HintWords& words = kWindowHintWords);

// What a face says after a run that read to the end of the recording but
// ended inside a file, stored nothing, or left records bad; empty otherwise.
// The window shows it under the converter, the command line on standard error.
std::string AfterRunHint(const RunResult& result, const HintWords& words = kWindowHintWords);

// The name of a path without its folder.
std::string_view FileNamePart(std::string_view path);

}  // namespace tavlin
