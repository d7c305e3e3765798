#pragma once
// Project > Recover and `tavlin-cli recover`: a recording read by the Recover
// decoder at its own rate, and every file found on it stored in the FIAD list
// the way Start stores its files (TAPE1, TAPE2, ...), so View, Save As and
// Save All work on them unchanged. The report says how each record was read.

#include <string>
#include <vector>

#include "audio/AudioFile.h"
#include "core/Outcome.h"
#include "fiad/FiadList.h"
#include "recover/Fusion.h"
#include "recover/RecoverTypes.h"

namespace tavlin {

class Host;
struct Session;

inline constexpr std::string_view kRecoverTitle = "Tavlin - Recover";

// One capture a fused reading was made of.
struct RecoverCapture {
  std::string m_path;
  int m_channel = -2;    // both channels read: which one (0 left, 1 right); -2 as chosen
  bool m_start = false;  // Start's reading of m_path
  CaptureVerdict m_verdict;
  int m_files = 0;  // found on it, and their records, and those read
  int m_records = 0;
  int m_okRecords = 0;
};

struct RecoverResult {
  Outcome m_outcome;  // the recording could not be read (nothing stored)
  RecoveredTape m_tape;
  std::vector<std::string> m_paths;  // the recordings read (several: fused)
  // The captures the tape was fused from (takes, channels, Start's reading),
  // and per file, per record, what each gave; empty when one capture was
  // read on its own.
  std::vector<RecoverCapture> m_captures;
  std::vector<std::vector<FusedRecord>> m_how;
  // For each file found: the FIAD it was stored as ("" when the list was full
  // or a name question was cancelled).
  std::vector<std::string> m_names;
  // The recording ended before its announced length ("The recording breaks
  // off at ..."); empty otherwise. m_readFailed: because the file itself
  // could not be read on.
  std::string m_damage;
  bool m_readFailed = false;

  // Every record of every file was read, and the recording to its end;
  // false also when no file was found.
  bool AllGood() const;
};

// Reads the recording at `path` with Recover (through `channel` of it) and
// stores each file found in the session's FIAD list, with the progress in a
// window that can cancel (a cancelled read stores what it found).
// With Auto, the channels of a stereo recording that both carry the tape
// are read side by side and fused. Where a record stays BAD, Start reads the
// recording too, and a record it read with its checksum right is one more
// reading for the decision.
RecoverResult RecoverRecording(Session& session, Host& host, const std::string& path,
                               ChannelChoice channel);

// Several captures of one tape (`paths`, each through `channel`), their
// files matched and every record decided from all of them; a capture of
// another tape is told in the report and left out.
RecoverResult RecoverRecordings(Session& session, Host& host, const std::vector<std::string>& paths,
                                ChannelChoice channel);

// What a capture is called in the report: its file's name, with the channel
// when both were read ("take1.wav (left)"), or "Start on take1.wav".
std::string CaptureName(const RecoverCapture& capture);

// Stores a file Recover found in the session's FIAD list as Start stores its
// files; the name it was stored under, or "" when it was not.
std::string StoreRecoveredFile(Session& session, Host& host, const RecoveredFile& file,
                               ConvertedName name = {});

// The report, as the log shows it: a line per file, then a line per record
// that was not read cleanly from copy A (its position, and "copy B", "A+B",
// "repaired n bits" or "BAD"), then the damage, if any. Lines end with CR LF.
std::string RecoverReport(const RecoverResult& result, std::string_view fileName);

// The file the recording ends inside: the last file, when its last records
// were never found before the recording's end (it was cut short while it was
// recorded, or what follows is lost). m_file -1: none.
struct CutShortFile {
  int m_file = -1;         // index into RecoveredTape::m_files
  int m_firstMissing = 0;  // the first record not found (1-based)
  int m_records = 0;       // the records the file has
};
CutShortFile CutShortFileOf(const RecoverResult& result);

// "'side-a.wav' ends inside its file 2 (TAPE2): records 4 to 8 of 8 were not
// found before its end"; empty when the recording ends after its last file.
std::string CutShortText(const RecoverResult& result, std::string_view recording);

// How a record was read, in the report's words.
std::string_view RecordStatusText(RecordStatus status);
// The same with the bits a repair set ("repaired 2 bits").
std::string RecordVerdictText(const RecoveredRecord& record);
// A place on the tape as the report gives it: "12.34 s".
std::string SecondsText(double seconds);

}  // namespace tavlin
