#pragma once
// File > Open: a chosen file is either a recording to convert later, a FIAD
// file to store at once, or neither. The test lives here once for the GUI and
// the command-line tool; the chooser and the WAV name field are the GUI's.

#include <cstdint>
#include <string>
#include <string_view>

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

enum class OpenKind {
  Wav,         // an 8-bit, 44100 Hz, mono PCM recording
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

  // An accepted FIAD.
  bool m_tifiles = false;
  std::string m_fiadName;  // proposed; after OpenCommand, the name it was stored under
  int m_recordCount = 0;
  int m_sectors = 0;    // the header's sector count
  int m_eofOffset = 0;  // bytes used in the last sector, 0 meaning 256
  int m_slot = -1;      // OpenCommand: the slot it went into, -1 when not stored
};

// Tests the file at `path`: a WAV by its RIFF chunks, otherwise a FIAD, which
// is then left in the work slot of `list` (nothing is stored). Any file at all
// ends in one of the four kinds; only a file short enough to be a FIAD is read
// whole.
OpenResult TestOpenFile(FiadList& list, const std::string& path);

// The Open command after the chooser: a recording becomes the WAV of the next
// conversion (the log is reset; captured debug records may be cleared), a
// FIAD is stored in the list, anything else is reported in a message box.
OpenResult OpenCommand(Session& session, Host& host, const std::string& path);

}  // namespace tavlin
