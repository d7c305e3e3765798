#pragma once
// The conversion run: a cassette recording is walked sample by sample from its
// "data" tag to its end; bit recognition and the tape layer turn the samples
// into tape files, each stored as a FIAD (or, with Debug on, gathered for the
// Debug window). A recording may hold several files.
//
// The run wires the layers together: it feeds samples to the recogniser,
// receives its bits (BitSink) and hands them to the tape decoder, and acts on
// what the tape decoder reports (TapeLink): a stretch to read again, a
// finished file, the Status window and the debug capture.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "decode/BitRecognition.h"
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
};

struct RunResult {
  RunEnd m_end = RunEnd::EndOfFile;
  int m_filesFinished = 0;  // tape files read to their last record
  int m_failedRecords = 0;  // records whose two copies both failed
};

// The Start button: converts the recording at session.m_run.m_wavPath. The
// caller disables its controls around the call and takes session.m_run's
// m_gatherDebug from the Debug box before it.
RunResult RunConversion(Session& session, Host& host);

// The same run on a recording that is already open (from a file or memory).
RunResult RunConversionOn(Session& session, Host& host, WavReader& wav);

// One run's wiring, for RunConversionOn and for tests that feed it bits or
// start it at a chosen read position.
class ConversionRun final : public BitSink, public TapeLink {
 public:
  ConversionRun(Session& session, Host& host, WavReader& wav);

  // The whole run from the "data" tag to the end.
  RunResult Run();
  // Resets the per-file state, loads and scales the templates, writes the
  // search lines to the log and skips SkipTime seconds of the recording.
  void BeginFileSearch();
  // Walks the samples from the read position to the end (or Stop, or a lost
  // mark, or a Debug file's end).
  RunEnd Walk();
  // With false the walk takes every sample on its own, through SearchSignal
  // and DecodeSample, never a stretch at once: the same run, more slowly, for
  // tests that compare the two.
  void UseStretches(bool use) { m_useStretches = use; }

  // BitSink: the bit goes to the tape layer; then the Monitor marks it and
  // the next cell starts.
  void Deliver(BitDecision bit) override;

  // TapeLink.
  int64_t ReadPosition() const override;
  void ReadAgainFrom(int64_t position) override;
  void FileFinished() override;
  void CountRead(int count) override;
  void CopyAFound(int record, int64_t position) override;
  void RecordDone(int record, RecordOutcome outcome) override;
  void ByteDecoded(int32_t index, int value) override;
  void RecordReached(int number, int count) override;

 private:
  bool Poll();  // true when the user pressed Stop
  void OpenStatus();
  void CloseStatus();
  void CloseMonitor();
  void StoreDecodedFile();
  void ShowHeldFullListBoxes();

  Session& m_session;
  Host& m_host;
  WavReader& m_wav;
  TapeDecoder m_tape;
  RecognitionSetup m_setup;
  std::vector<std::string> m_notStored;  // files the full list could not take, held for the end
  bool m_useStretches = true;
};

// The Status window's "File Size": bytes / 1024 rounded half up, then "Kb".
std::string StatusFileSize(int64_t length);

// What the window says under the converter after a run that read to the end
// of the recording but stored nothing, or left records bad; empty otherwise.
std::string AfterRunHint(const RunResult& result);

// The name of a path without its folder.
std::string_view FileNamePart(std::string_view path);

}  // namespace tavlin
