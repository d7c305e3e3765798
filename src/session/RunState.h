#pragma once
// What a conversion run keeps beyond the decoder's and the tape layer's state:
// the loaded recording, the Debug box as it was at Start, the windows that are
// open, the limits worked out at every file search, and what the run did.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/ByteSource.h"
#include "decode/BitRecognition.h"
#include "decode/Monitor.h"
#include "decode/WavReader.h"
#include "fiad/FiadList.h"

namespace tavlin {

inline constexpr int kPollInterval = 701;  // samples between two polls of the window

struct RunState {
  // The recording as a run reads it.
  RecordingSource Recording() const { return RecordingSource{m_wavPath, m_wavImage}; }

  std::string m_wavPath;  // the recording the next run reads (set by Open)
  // A recording of another format is read as its 8-bit tape image, made at
  // Open (in a temporary file); m_wavNote is the log line that says what it
  // was made from.
  std::shared_ptr<ByteSource> m_wavImage;
  std::string m_wavNote;
  bool m_gatherDebug = false;  // the Debug box as it was when the run started
  // Set for the recordings of a box of tapes: the files Start and Recover
  // store are named STEM-1, STEM-2, ... after the recording (RecordingStem);
  // empty: TAPE1, TAPE2, ...
  std::string m_nameStem;
  // Set by a caller that keeps every file itself (the command line writes each
  // one, however many the recording holds): each FIAD the run stores (TAPE1,
  // TAPE2, ...) is handed to it and leaves the list again, so the list's 32
  // slots are the window's limit only.
  std::function<void(const Fiad& stored, const std::string& name)> m_takeStored;
  // A file was finished with Debug on: the walk stops for its Debug window,
  // and the run ends after it.
  bool m_runEndRequest = false;
  bool m_statusOpen = false;
  bool m_monitorOpen = false;
  int16_t m_pollCounter = 0;
  MonitorTrace m_monitorTrace;  // started again at every file search
  // Worked out from the volume levels at every file search.
  SignalLimits m_signalLimits;
  CellLimits m_cellLimits;
  // What the last run did, for callers that report it (the command line).
  int32_t m_filesFinished = 0;  // tape files read to their last record
  int32_t m_failedRecords = 0;  // records whose two copies both failed
  // Where on the recording (in samples) the file stored last ended, for the
  // FIAD table's "from" column.
  int64_t m_storedFileEnd = 0;
};

}  // namespace tavlin
