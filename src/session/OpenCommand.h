#pragma once
// File > Open: a chosen file is either a recording to convert later, a FIAD
// file to store at once, or neither. The test lives here once for the GUI and
// the command-line tool; the chooser and the WAV name field are the GUI's.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "audio/AudioFile.h"
#include "decode/RiffWave.h"
#include "fiad/FiadList.h"

namespace tavlin {

class Host;
struct Session;

inline constexpr std::string_view kFileErrorTitle = "Tavlin - File Error!";
inline constexpr std::string_view kFileAccessError = "Error accessing file.";
inline constexpr std::string_view kNotWavOrFiadMessage =
    "Error with file selected.\r\n"
    "Please ensure file is valid Wav or FIAD file.\r\n\r\n"
    "Wav file must be 8 bit 44100 Hz Mono format.\r\n"
    "FIAD File must have valid 128 byte file header or\r\n"
    "valid TIFILES header.";

// The sixth line of the refusal: what recordings are accepted.
inline constexpr std::string_view kAcceptedRecordings =
    "Recordings may be WAV, AIFF, FLAC, Ogg or MP3, of any sample size and rate.";
inline constexpr std::string_view kConvertingTitle = "Tavlin - Converting recording";

enum class OpenKind {
  Wav,         // a recording: 8-bit, 44100 Hz, mono PCM, or any other libsndfile reads
  Fiad,        // a FIAD file with a plain or TIFILES header
  Rejected,    // neither
  Unreadable,  // could not be opened (missing, a folder, no permission, ...)
};

// The WAV fields say what the RIFF format chunk says (also for a recording
// that was refused).
struct OpenResult : WavFormat {
  OpenKind m_kind = OpenKind::Unreadable;
  std::string m_fileName;  // the chosen file's name without its folder
  std::string m_message;   // Rejected and Unreadable: the message box text
  std::string m_reason;    // Rejected and Unreadable: why, in one line

  // Rejected: why libsndfile does not read the file either.
  std::string m_recordingReason;

  // A recording the decoder does not read as it is (m_native false) is
  // converted into the 8-bit tape image; this is what it is on disk.
  bool m_native = false;
  AudioFormat m_audio;
  std::string m_audioDescription;  // "FLAC, 16-bit PCM, 48000 Hz, 2 channels, ..."

  // An accepted FIAD.
  bool m_tifiles = false;
  std::string m_fiadName;  // proposed; after OpenCommand, the name it was stored under
  int m_recordCount = 0;
  int m_sectors = 0;    // the header's sector count
  int m_eofOffset = 0;  // bytes used in the last sector, 0 meaning 256
  int m_slot = -1;      // OpenCommand: the slot it went into, -1 when not stored
};

// Tests the file at `path`: an 8-bit, 44100 Hz, mono WAV by its RIFF chunks
// (read as it is); else a recording libsndfile reads (to be converted); else
// a FIAD, which is then left in the work slot of `list` (nothing is stored).
// Any file at all ends in one of the four kinds; only a file short enough to
// be a FIAD is read whole.
OpenResult TestOpenFile(FiadList& list, const std::string& path);

// A recording of another format as the decoder reads it: the 8-bit 44100 Hz
// mono tape image, and the log line that says what it was made from.
struct ConvertedRecording {
  Outcome m_outcome;
  std::vector<uint8_t> m_image;
  std::string m_logLine;  // "Converted from ...\r\n"
};
ConvertedRecording ConvertRecording(const std::string& path, ChannelChoice channel,
                                    const AudioProgress& progress = {});

// The Open command after the chooser: a recording becomes the WAV of the next
// conversion (the log is reset; captured debug records may be cleared); one of
// another format is converted first, with a progress window that can cancel
// (then nothing changes). A FIAD is stored in the list; anything else is
// reported in a message box.
OpenResult OpenCommand(Session& session, Host& host, const std::string& path);

}  // namespace tavlin
