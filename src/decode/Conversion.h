#pragma once
// The conversion run: a cassette recording is walked sample by sample from its
// "data" tag to its end; bit recognition and the tape layer turn the samples
// into tape files, each stored as a FIAD. A recording may hold several files.

#include <cstdint>
#include <string_view>

#include "decode/RunContext.h"

namespace tavlin {

class Host;
class WavReader;
struct Session;

enum class RunEnd : uint8_t {
  FileError,     // the recording could not be opened; nothing else happened
  EndOfFile,     // every sample was read
  UserBreak,     // Stop was pressed
  LostDataMark,  // ten searches for a data mark failed at the same place
  EndRequested,  // the tape layer ended the run after a file (Debug on)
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

// The 1-based position of the first sample's byte plus one: 10 after the first
// letter of a "data" tag at offsets 35..1002, or 46 when there is none.
int64_t FindDataStart(WavReader& wav);

// Resets the per-file state, loads and scales the templates, writes the
// search lines to the log and skips SkipTime seconds of the recording.
void BeginFileSearch(RunContext& context);

// The name of a path without its folder.
std::string_view FileNamePart(std::string_view path);

}  // namespace tavlin
