// Tape files: TZX and CSW, told by their signatures and read as recordings
// of their pulses (tapefile/).
#include "formats/Format.h"
#include "formats/Formats.h"
#include "tapefile/Csw.h"
#include "tapefile/TapeContainer.h"
#include "tapefile/Tzx.h"

namespace tavlin {

namespace {

Identification IdentifyTzx(FileProbe& file) {
  const std::span<const uint8_t> head = file.Head();
  if (!HasTzxSignature(head)) return {Confidence::None, "it does not start with \"ZXTape!\""};
  if (head.size() < kTzxHeaderBytes) return {Confidence::None, "its TZX header is cut short"};
  return {Confidence::Signature, "it starts with \"ZXTape!\", version " + std::to_string(head[8]) +
                                     "." + std::to_string(head[9])};
}

Identification IdentifyCsw(FileProbe& file) {
  if (!HasCswSignature(file.Head())) {
    return {Confidence::None, "it does not start with \"Compressed Square Wave\""};
  }
  CswHeader header;
  if (Outcome read = ReadCswHeader(file, header); !read) {
    // A damaged CSW file is still one: refused with its own reason at Open.
    return {Confidence::Signature,
            "it starts with \"Compressed Square Wave\", but " + read.Message()};
  }
  return {Confidence::Signature, "it starts with \"Compressed Square Wave\", version " +
                                     std::to_string(header.m_major) + "." +
                                     std::to_string(header.m_minor)};
}

OpenedFile OpenTapeFile(FileProbe& file) {
  OpenedFile opened;
  OpenedContainer container;
  opened.m_outcome = OpenContainer(file.Path(), container);
  if (!opened.m_outcome) return opened;
  RecordingFile recording;
  recording.m_description = container.m_description;
  recording.m_tapeFile = true;
  recording.m_blocks = container.m_blocks;
  opened.m_recording = recording;
  return opened;
}

}  // namespace

extern const FormatDescriptor kTzxFormat;
const FormatDescriptor kTzxFormat = {"TZX tape file", FormatContent::Recording, "tzx", IdentifyTzx,
                                     OpenTapeFile,    kTapeFilesGroup};
extern const FormatDescriptor kCswFormat;
const FormatDescriptor kCswFormat = {"CSW tape file", FormatContent::Recording, "csw", IdentifyCsw,
                                     OpenTapeFile,    kTapeFilesGroup};

}  // namespace tavlin
