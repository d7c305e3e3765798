#pragma once
// The registry of the formats Tavlin opens: File > Open, a dropped file,
// `tavlin FILE...` and every command of `tavlin-cli` that takes an input ask
// it what a file is. Each descriptor says how sure it is and why; the surest
// opens the file, and a file none is sure of is refused with every
// descriptor's reason.

#include <span>
#include <string>
#include <vector>

#include "formats/Format.h"

namespace tavlin {

// The names of today's formats where callers speak of one of them.
inline constexpr std::string_view kFiadFormatName = "FIAD";
inline constexpr std::string_view kDiskImageFormatName = "disk image";
inline constexpr std::string_view kProgramTextFormatName = "BASIC program text";
// The chooser groups of FIAD files and program texts (FormatDescriptor::m_group).
inline constexpr std::string_view kFiadsGroup = "FIADs";
inline constexpr std::string_view kProgramTextsGroup = "BASIC texts";
// The chooser group of the tape containers (TZX, CSW).
inline constexpr std::string_view kTapeFilesGroup = "Tape files";

// Every format, in the order they are asked (and preferred among equals).
std::span<const FormatDescriptor* const> Formats();

struct Verdict {
  const FormatDescriptor* m_format = nullptr;
  Identification m_identification;
};

struct Recognition {
  std::vector<Verdict> m_verdicts;  // every descriptor's answer, in table order
  int m_best = -1;                  // the verdict chosen, -1 when none recognised the file

  // The surest verdict above None: the higher confidence, then the earlier in
  // the table; where only the size or the name speaks for a format, a file
  // name with one of its extensions comes first. Null when none recognised
  // the file.
  const Verdict* Best() const { return m_best < 0 ? nullptr : &m_verdicts[m_best]; }

  // The reason the descriptor of `name` gave (empty when there is none).
  std::string ReasonOf(std::string_view name) const;
};

// Asks every descriptor about the opened file.
Recognition Recognise(FileProbe& file);

// The verdict Recognition::Best names for a file of `fileName`: the index, or
// -1 when every verdict is None.
int SurestVerdict(std::span<const Verdict> verdicts, std::string_view fileName);

// Why a file is no recording Tavlin reads: the reason of the last recording
// format in the table, the one that reads any recording.
std::string RecordingReason(const Recognition& recognition);

// What a refused file is not, in one line: "not <recordingNoun> (<why>)" for
// the recordings (RecordingReason), then "as a <format> <why>" for each format of
// TI files: "not a recording (Format not recognised), and as a FIAD ...".
std::string RefusalReasons(const Recognition& recognition, std::string_view recordingNoun);

// The formats of TI files by name, joined by " nor a ": "FIAD".
std::string TiFileFormatNames();

// The groups a file chooser offers, in the order of their first format in
// the table, each with the extensions of all its formats (lower case, each
// once).
struct FormatGroup {
  std::string m_name;
  FormatContent m_content;
  std::vector<std::string> m_extensions;
};
std::vector<FormatGroup> ChooserGroups();

}  // namespace tavlin
