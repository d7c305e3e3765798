// A disk image: a sector dump or a PC99 track dump of a TI floppy disk,
// opened as the files on it.
#include "disk/DiskCatalogue.h"
#include "disk/DiskImage.h"
#include "formats/Formats.h"

namespace tavlin {

extern const FormatDescriptor kDiskImageFormat;

namespace {

Identification Identify(FileProbe& file) {
  const DiskRecognition recognition = RecogniseDiskImage(file.Length(), file.Head());
  switch (recognition.m_evidence) {
    case DiskEvidence::Structure:
      // A volume block's "DSK" is a signature; a track dump's marks are its structure.
      return {recognition.m_kind == DiskImageKind::SectorDump ? Confidence::Signature
                                                              : Confidence::Structure,
              recognition.m_reason};
    case DiskEvidence::Size:
      return {Confidence::Size, recognition.m_reason};
    case DiskEvidence::None:
      break;
  }
  // A file named as a disk image that none of the formats takes is refused
  // with this reason, which says what is wrong with it as a disk image.
  const bool named = HasExtensionOf(kDiskImageFormat, file.FileName());
  return {named ? Confidence::Extension : Confidence::None, recognition.m_reason};
}

OpenedFile Open(FileProbe& file) {
  OpenedFile opened;
  const DiskRecognition recognition = RecogniseDiskImage(file.Length(), file.Head());
  if (recognition.m_evidence == DiskEvidence::None) {
    opened.m_outcome = Outcome::Fail(recognition.m_reason);
    return opened;
  }
  std::vector<uint8_t> bytes;
  if (!file.ReadAll(bytes)) {
    opened.m_outcome = Outcome::Fail("it could not be read");
    return opened;
  }
  const DiskRead read = ReadDiskImage(bytes);
  if (!read.m_image) {
    opened.m_outcome = Outcome::Fail(read.m_reason);
    return opened;
  }
  const DiskCatalogue catalogue = ReadCatalogue(*read.m_image);
  if (!catalogue.m_fault.empty()) {
    opened.m_outcome = Outcome::Fail(catalogue.m_fault);
    return opened;
  }
  std::string unreadable;
  for (const DiskEntry& entry : catalogue.m_files) {
    FiadRead taken = TakeDiskFile(*read.m_image, entry, FiadHeaderKind::Tifiles);
    if (taken.m_fiad) {
      opened.m_fiads.push_back(std::move(*taken.m_fiad));
    } else {
      unreadable += "  " + (entry.m_name.empty() ? "(no name)" : entry.m_name) + ": " +
                    taken.m_reason + "\r\n";
    }
  }
  const std::string volume =
      "the disk " + (catalogue.m_volume.m_name.empty() ? std::string("without a volume name")
                                                       : "'" + catalogue.m_volume.m_name + "'");
  if (catalogue.m_files.empty()) {
    opened.m_outcome = Outcome::Fail(volume + " holds no files");
  } else if (opened.m_fiads.empty()) {
    opened.m_outcome = Outcome::Fail(volume + " holds no file that can be read:\r\n" + unreadable);
  } else if (!unreadable.empty()) {
    opened.m_note = "These files of " + volume + " cannot be read:\r\n" + unreadable;
  }
  return opened;
}

}  // namespace

const FormatDescriptor kDiskImageFormat = {kDiskImageFormatName, FormatContent::TiFiles, "dsk dtk",
                                           Identify, Open};

}  // namespace tavlin
