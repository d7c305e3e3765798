#pragma once
// A recording archived as a BagIt bag: the recording itself untouched under
// data/master/, every file found on it as a TIFILES FIAD with its listing (a
// BASIC program) or its dump (any other file) under data/files/, the
// signal-level copy (data/signal.csw), the tape map (data/tape-map.png) and
// the report of how every record was read (data/report.json); bag-info.txt
// tells how the bag was made. Each file gets a verdict: verified only when
// every record was accepted and the FIAD, written as a tape again and read
// back by Recover, gives the same bytes; otherwise bad, with the records
// named. Names carry the verdict as the preservation groups mark dumps:
// "TAPE1 [!]" verified, "TAPE1 [b]" bad.
//
// The bag is written under a temporary name beside its place
// (".NAME.part"), and renamed into place only when complete: an interrupted
// archive leaves no bag that looks complete, and the next one redoes it.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audio/AudioFile.h"
#include "core/Outcome.h"
#include "fiad/Fiad.h"
#include "recover/RecoverTypes.h"

namespace tavlin {

inline constexpr std::string_view kVerifiedMark = "[!]";
inline constexpr std::string_view kBadMark = "[b]";
inline constexpr std::string_view kMasterFolder = "master";
inline constexpr std::string_view kFilesFolder = "files";
inline constexpr std::string_view kSignalFile = "signal.csw";
inline constexpr std::string_view kTapeMapFile = "tape-map.png";
inline constexpr std::string_view kReportFile = "report.json";
inline constexpr std::string_view kPartialSuffix = ".part";

struct ArchiveSettings {
  ChannelChoice m_channel = ChannelChoice::Auto;
  bool m_link = false;     // the master is a hard link to the recording, not a copy
  bool m_replace = false;  // a bag already in place is replaced (else refused)
};

struct ArchivedFile {
  std::string m_name;  // "TAPE1"
  std::string m_fiad;  // in the bag: "data/files/TAPE1 [!].FIAD"
  bool m_verified = false;
  bool m_sameAgain = false;       // written as a tape and read back, the same bytes
  std::vector<int> m_badRecords;  // 1-based
};

struct ArchiveResult {
  Outcome m_outcome;          // no bag was written: why
  bool m_exists = false;      // ... because one is in place already
  bool m_unreadable = false;  // ... because the recording cannot be read or used
  std::string m_bag;          // the bag's folder
  std::string m_damage;       // the recording breaks off or is damaged; empty otherwise
  std::vector<ArchivedFile> m_files;

  int BadRecords() const;
  int VerifiedFiles() const;
  // A file was found, every one verified, and the recording read to its end.
  bool AllVerified() const;
};

// What a bag holds, as the faces say it: "2 files, 1 verified".
std::string ArchiveHeadline(const ArchiveResult& result);
// One file's verdict: "data/files/TAPE1 [!].FIAD verified", "data/files/TAPE2
// [b].FIAD bad, records 3, 7".
std::string ArchivedFileLine(const ArchivedFile& file);

// The folder name of a recording's bag: its file name without the
// extension, made portable (letters, digits and " ._-+,()[]" kept, anything
// else "_", never hidden, never empty), so a bag can be copied to any file
// system and its manifest checked by any tool.
std::string BagName(std::string_view recording);

// Where a bag is written before it is complete.
std::string PartialBagFolder(const std::string& bag);

// Writes the bag of `recording` at folder `bag` (whose parent must exist).
// `progress` follows the read of the recording and may cancel it (then no
// bag is written).
ArchiveResult ArchiveRecording(const std::string& recording, const std::string& bag,
                               const ArchiveSettings& settings,
                               const RecoverProgress& progress = {});

// The records of a recovered file as a TIFILES program FIAD named `name`.
Fiad RecoveredFiad(const RecoveredFile& file, const std::string& name);

// True when `fiad`, written as a tape by the synthesiser and read back by
// Recover in memory, gives exactly `records` again, every record accepted.
bool ReadsBackTheSame(const Fiad& fiad, std::span<const RecoveredRecord> records);

}  // namespace tavlin
