#pragma once
// File > Open: a chosen file is either a recording to convert later, TI files
// to store at once, or neither, as the format registry (formats/) decides.
// The test lives here once for the GUI and the command-line tool; the chooser
// and the WAV name field are the GUI's.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "audio/AudioFile.h"
#include "audio/RiffWave.h"
#include "core/FileAccess.h"
#include "fiad/FiadList.h"
#include "formats/Formats.h"

namespace tavlin {

class Host;
struct Session;

inline constexpr std::string_view kFileErrorTitle = "Tavlin - File Error!";
// A refused file's box: first the file and what it was found to be, then
// what Tavlin reads (RefusalText).
inline constexpr std::string_view kAcceptedRecordings =
    "Recordings may be WAV, AIFF, FLAC, Ogg or MP3, of any sample size and rate, or TZX "
    "and CSW tape files.";
inline constexpr std::string_view kAcceptedTiFiles =
    "FIAD files must have a valid 128-byte file header or a valid TIFILES header.";
// "<file> <found>.", an empty line, and the two lines above.
std::string RefusalText(std::string_view fileName, std::string_view found);
inline constexpr std::string_view kConvertingTitle = "Tavlin - Converting recording";

enum class OpenKind {
  Wav,         // a recording: 8-bit, 44100 Hz, mono PCM, or any other libsndfile reads
  Fiad,        // TI files: a FIAD file, a disk image's files, a program text's FIAD
  Rejected,    // neither
  Unreadable,  // could not be opened (missing, a folder, no permission, ...)
};

// The WAV fields say what the RIFF format chunk says, for a recording read
// as it is.
struct OpenResult : WavFormat {
  OpenKind m_kind = OpenKind::Unreadable;
  std::string m_fileName;  // the chosen file's name without its folder
  std::string m_message;   // Rejected and Unreadable: the message box text
  std::string m_reason;    // Rejected and Unreadable: why, in one line

  // Every format's answer; the format that took the file ("FIAD", "WAV
  // recording", ...), how sure it was and why (empty when none did).
  Recognition m_recognition;
  std::string m_format;
  Confidence m_confidence = Confidence::None;
  std::string m_formatReason;

  // Rejected by every format: why libsndfile does not read the file, and why
  // it is no FIAD (m_reason), as the refusal says them.
  std::string m_recordingReason;

  // A recording the decoder does not read as it is (m_native false) is
  // converted into the 8-bit tape image; this is what it is on disk.
  bool m_native = false;
  AudioFormat m_audio;
  std::string m_audioDescription;  // "FLAC, 16-bit PCM, 48000 Hz, 2 channels, ..."
  // A tape file (TZX, CSW), read from its pulses: its blocks in lines.
  bool m_tapeFile = false;
  std::vector<std::string> m_blocks;

  // TI files: the FIADs as the file holds them; after OpenCommand each one
  // carries the name it was stored under, and m_slots the slot it went into
  // (-1 when it was not stored).
  std::vector<Fiad> m_fiads;
  std::vector<int> m_slots;
  // TI files the file holds that could not be opened (damaged files of a
  // disk image), in words; empty when there are none.
  std::string m_note;
};

// What a file of TI files is, for a sentence: "a FIAD file", "a disk image".
std::string TiFilesNoun(const OpenResult& result);

// Tests the file at `path` with every format of the registry and opens it
// with the surest: an 8-bit, 44100 Hz, mono WAV by its RIFF chunks (read as it
// is), a recording libsndfile reads (to be converted), a FIAD, a disk image,
// program text (tokenised into a PROGRAM FIAD). Nothing is stored. Any file at
// all ends in one of the four kinds; only a file short enough to be a FIAD or
// a program text is read whole.
OpenResult TestOpenFile(const std::string& path);

// A recording of another format as the decoder reads it: the 8-bit 44100 Hz
// mono tape image, and the log lines that say what it was made from and, for
// a recording that breaks off, where.
struct ConvertedRecording {
  Outcome m_outcome;
  std::shared_ptr<ByteSource> m_image;
  std::string m_logLine;  // "Converted from ...\r\n", then the warning's line
  std::string m_warning;  // the recording was converted up to where it could be
};
ConvertedRecording ConvertRecording(const std::string& path, ChannelChoice channel,
                                    const AudioProgress& progress = {});

// The Open command after the chooser: program text is tokenised and stored
// as a FIAD as File > Import BASIC Text does (ImportProgramTextCommand); a
// recording becomes the WAV of the next
// conversion (the log is reset; captured debug records may be cleared); one of
// another format is converted first, with a progress window that can cancel
// (then nothing changes). A FIAD is stored in the list, and so is each file of
// a disk image as long as the list has room (one box then names the files it
// could not take, another those the image could not give); anything else is
// reported in a message box.
OpenResult OpenCommand(Session& session, Host& host, const std::string& path);

}  // namespace tavlin
