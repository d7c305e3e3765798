#pragma once
// Debug data files: the records of the debug capture as hexadecimal text, one
// line per record, with comment lines that show what the last conversion read
// from the tape. They carry a capture from one run of the program to the next
// and let the user mend record bytes in a text editor.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/Outcome.h"

namespace tavlin {

struct DebugCapture;
struct TapeState;

// The chooser texts of the Debug window's Export and Import buttons.
inline constexpr std::string_view kExportDebugTitle = "Tavlin -  Export Debug Data ";
inline constexpr std::string_view kImportDebugTitle = "Tavlin -  Import Debug Data ";
inline constexpr std::string_view kDebugDataFilter = "Text File | *.txt|All Files | *.*";

// The whole text of a debug data file for records 1..CapturedCount, lines
// ended by CR LF. The copy lines come from the last conversion's byte stream
// and are written only when both record count copies of its header are set.
std::string DebugDataText(const DebugCapture& capture, const TapeState& tape);

// Reads the records of a debug data text into the capture: every byte read
// sets its record's state to Unknown. The record count, the locks and the file
// positions are left alone. Records 1..256 are read.
void ReadDebugDataText(DebugCapture& capture, std::string_view text);

// Writes the capture to `path`, replacing the file as a whole; a failed write
// leaves an existing file untouched and is reported.
Outcome ExportDebugData(const DebugCapture& capture, const TapeState& tape,
                        const std::string& path);

// An export of all 256 records is about 100 KB; an import reads at most this.
inline constexpr uintmax_t kMaxDebugDataBytes = 1 << 20;
// An import reads its file in chunks of this size.
inline constexpr size_t kDebugImportChunkBytes = 65536;

// Reads the file at `path` into the capture. A file that cannot be read, is
// not a regular file or is larger than kMaxDebugDataBytes leaves the capture
// unchanged and is reported; so is a file that holds no record byte.
Outcome ImportDebugData(DebugCapture& capture, const std::string& path);

}  // namespace tavlin
