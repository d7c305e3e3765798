// The registry: the table of descriptors and the choice among their answers.
#include "formats/Formats.h"

#include <algorithm>
#include <array>

namespace tavlin {

// Each format's descriptor lives in a file of its own.
extern const FormatDescriptor kTapeWavFormat;      // TapeWavFormat.cpp
extern const FormatDescriptor kTzxFormat;          // TapeFileFormats.cpp
extern const FormatDescriptor kCswFormat;          // TapeFileFormats.cpp
extern const FormatDescriptor kRecordingFormat;    // RecordingFormat.cpp
extern const FormatDescriptor kFiadFormat;         // FiadFormat.cpp
extern const FormatDescriptor kDiskImageFormat;    // DiskImageFormat.cpp
extern const FormatDescriptor kProgramTextFormat;  // ProgramTextFormat.cpp

namespace {

// An 8-bit, 44100 Hz, mono WAV is read as it is: its descriptor comes before
// the one that converts any recording, which would take it too. That one
// stays the last of the recordings: its reason is the refusal's. Program text
// comes last of all: of two formats sure alike, a FIAD or a disk image wins.
// clang-format off
const std::array<const FormatDescriptor*, 7> kFormats = {
    &kTapeWavFormat,
    &kTzxFormat,
    &kCswFormat,
    &kRecordingFormat,
    &kFiadFormat,
    &kDiskImageFormat,
    &kProgramTextFormat,
};
// clang-format on

}  // namespace

std::span<const FormatDescriptor* const> Formats() {
  return kFormats;
}

std::string Recognition::ReasonOf(std::string_view name) const {
  for (const Verdict& verdict : m_verdicts) {
    if (verdict.m_format->m_name == name) return verdict.m_identification.m_reason;
  }
  return {};
}

std::string RecordingReason(const Recognition& recognition) {
  std::string reason;
  for (const Verdict& verdict : recognition.m_verdicts) {
    if (verdict.m_format->m_content == FormatContent::Recording) {
      reason = verdict.m_identification.m_reason;
    }
  }
  return reason;
}

std::string RefusalReasons(const Recognition& recognition, std::string_view recordingNoun) {
  std::vector<std::string> clauses;
  for (const Verdict& verdict : recognition.m_verdicts) {
    if (verdict.m_format->m_content == FormatContent::TiFiles) {
      clauses.push_back("as a " + std::string(verdict.m_format->m_name) + " " +
                        verdict.m_identification.m_reason);
    }
  }
  std::string text =
      "not " + std::string(recordingNoun) + " (" + RecordingReason(recognition) + ")";
  for (size_t i = 0; i < clauses.size(); ++i) {
    text += i + 1 == clauses.size() ? ", and " : ", ";
    text += clauses[i];
  }
  return text;
}

std::string TiFileFormatNames() {
  std::string names;
  for (const FormatDescriptor* format : Formats()) {
    if (format->m_content != FormatContent::TiFiles) continue;
    if (!names.empty()) names += " nor a ";
    names += format->m_name;
  }
  return names;
}

std::vector<FormatGroup> ChooserGroups() {
  std::vector<FormatGroup> groups;
  for (const FormatDescriptor* format : Formats()) {
    std::string name(format->m_group);
    if (name.empty())
      name = format->m_content == FormatContent::Recording ? "Recordings" : "TI files";
    auto group = std::find_if(groups.begin(), groups.end(),
                              [&name](const FormatGroup& g) { return g.m_name == name; });
    if (group == groups.end()) group = groups.insert(groups.end(), {name, format->m_content, {}});
    std::string_view extensions = format->m_extensions;
    while (!extensions.empty()) {
      const size_t blank = extensions.find(' ');
      const std::string_view one = extensions.substr(0, blank);
      extensions =
          blank == std::string_view::npos ? std::string_view() : extensions.substr(blank + 1);
      if (one.empty()) continue;
      if (std::find(group->m_extensions.begin(), group->m_extensions.end(), one) ==
          group->m_extensions.end()) {
        group->m_extensions.emplace_back(one);
      }
    }
  }
  return groups;
}

int SurestVerdict(std::span<const Verdict> verdicts, std::string_view fileName) {
  int best = -1;
  bool bestNamed = false;
  for (size_t i = 0; i < verdicts.size(); ++i) {
    const Confidence confidence = verdicts[i].m_identification.m_confidence;
    if (confidence == Confidence::None) continue;
    // Where only the size or the name speaks for a format, a name that fits counts.
    const bool named =
        confidence < Confidence::Structure && HasExtensionOf(*verdicts[i].m_format, fileName);
    const Confidence bestConfidence =
        best < 0 ? Confidence::None
                 : verdicts[static_cast<size_t>(best)].m_identification.m_confidence;
    if (best < 0 || confidence > bestConfidence ||
        (confidence == bestConfidence && named && !bestNamed)) {
      best = static_cast<int>(i);
      bestNamed = named;
    }
  }
  return best;
}

Recognition Recognise(FileProbe& file) {
  Recognition recognition;
  for (const FormatDescriptor* format : Formats()) {
    recognition.m_verdicts.push_back({format, format->m_identify(file)});
  }
  recognition.m_best = SurestVerdict(recognition.m_verdicts, file.FileName());
  return recognition;
}

}  // namespace tavlin
