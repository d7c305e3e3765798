// tavlin-cli disk list|extract|add|delete|rename|create|check: the files of a
// TI disk image (a sector dump, or a PC99 track dump for reading), and the
// --disk output of decode and recover. Every change reads the image, makes
// the change in memory and writes the image back whole, or leaves it alone.

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <map>

#include "Commands.h"
#include "DiskOutput.h"
#include "Output.h"
#include "core/OutputTarget.h"
#include "disk/DiskCatalogue.h"
#include "disk/DiskCheck.h"
#include "disk/DiskFile.h"
#include "fiad/FiadFile.h"
#include "formats/Formats.h"
#include "session/SaveAll.h"

namespace tavlin::cli {

namespace {

namespace fs = std::filesystem;

std::optional<DiskImage> LoadDisk(const Command& command, const std::string& path,
                                  const Streams& io) {
  DiskRead read = ReadDiskImageFile(path);
  if (!read.m_image) Complain(command, read.m_reason, io);
  return std::move(read.m_image);
}

// An image and its files, for the commands that read them.
struct LoadedDisk {
  DiskImage m_image;
  DiskCatalogue m_catalogue;
};
std::optional<LoadedDisk> LoadFiles(const Command& command, const std::string& path,
                                    const Streams& io) {
  std::optional<DiskImage> image = LoadDisk(command, path, io);
  if (!image) return std::nullopt;
  DiskCatalogue catalogue = ReadCatalogue(*image);
  if (!catalogue.m_fault.empty()) {
    Complain(command, "'" + path + "': " + catalogue.m_fault, io);
    return std::nullopt;
  }
  return LoadedDisk{std::move(*image), std::move(catalogue)};
}

// The image named first, changed by `change` with the other operands (at
// least `operands` of them); the exit status, after saying why not.
int ChangeWithOperands(const Command& command, const Options& options, size_t operands,
                       const std::string& missing, const Streams& io,
                       const std::function<DiskChangeResult(DiskImage&)>& change) {
  const std::string& path = options.m_inputs.front();
  if (options.m_inputs.size() < operands + 1) {
    Complain(command, missing, io);
    return kExitUsage;
  }
  const DiskFileChange changed = ChangeDiskFile(path, NewDisk{}, change);
  if (!changed.m_result) {
    Complain(command, DiskChangeText(path, changed.m_result), io);
    return DiskChangeStatus(changed.m_result.m_change);
  }
  return kExitOk;
}

std::string KindText(const DiskImage& image) {
  return image.m_kind == DiskImageKind::TrackDump ? "PC99 track dump" : "sector dump";
}

// "DATA" padded to ten, as a catalogue lines its names up.
std::string Column(std::string text, size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

// ---- list -------------------------------------------------------------------

int RunList(const Options& options, const Streams& io) {
  const Command& command = DiskListCommand();
  const std::string& path = options.m_inputs.front();
  const std::optional<LoadedDisk> disk = LoadFiles(command, path, io);
  if (!disk) return kExitUsage;
  const DiskImage* image = &disk->m_image;
  const DiskCatalogue& catalogue = disk->m_catalogue;
  const DiskVolume& volume = catalogue.m_volume;
  std::string text = path + ": " + KindText(*image) + ", " +
                     GeometryText(volume.m_sides, volume.m_tracksPerSide, volume.m_sectorsPerTrack,
                                  volume.m_density) +
                     ", " + std::to_string(volume.m_sectors) + " sectors\n";
  text += "volume " + Printable(volume.m_name) + (volume.m_protected ? ", protected" : "") + ": " +
          std::to_string(catalogue.m_files.size()) + " file" +
          (catalogue.m_files.size() == 1 ? "" : "s") + ", " +
          std::to_string(FreeSectors(*image, volume)) + " of " + std::to_string(volume.m_sectors) +
          " sectors free\n";
  if (!catalogue.m_files.empty()) text += "Name        Size  Type          P\n";
  for (const DiskEntry& entry : catalogue.m_files) {
    if (!entry.m_fault.empty() && entry.m_name.empty()) {
      text += Column("?", 10) + "     -  " + Column("-", 14) +
              "  cannot be read: " + Printable(entry.m_fault) + "\n";
      continue;
    }
    char size[16];
    std::snprintf(size, sizeof size, "%6d", CatalogueSize(entry));
    std::string line = Column(Printable(entry.m_name), 10) + size + "  " +
                       Column(DiskTypeText(entry), 14) + (entry.m_flags.Protected() ? "P" : " ");
    if (!entry.m_fault.empty()) line += " cannot be read: " + Printable(entry.m_fault);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line + "\n";
  }
  std::fputs(text.c_str(), io.m_out);
  return FinishStandardOutput(command, io) ? kExitOk : kExitFailed;
}

// ---- extract ----------------------------------------------------------------

int RunExtract(const Options& options, const Streams& io) {
  const Command& command = DiskExtractCommand();
  const std::string& path = options.m_inputs.front();
  const std::optional<LoadedDisk> disk = LoadFiles(command, path, io);
  if (!disk) return kExitUsage;
  const DiskImage* image = &disk->m_image;
  const DiskCatalogue& catalogue = disk->m_catalogue;
  std::vector<const DiskEntry*> chosen;
  if (options.m_inputs.size() == 1) {
    for (const DiskEntry& entry : catalogue.m_files) chosen.push_back(&entry);
  }
  for (size_t i = 1; i < options.m_inputs.size(); ++i) {
    const DiskEntry* entry = FindDiskFile(catalogue, options.m_inputs[i]);
    if (entry == nullptr) {
      Complain(command, "'" + path + "' holds no file named " + Printable(options.m_inputs[i]), io);
      return kExitUsage;
    }
    if (std::find(chosen.begin(), chosen.end(), entry) == chosen.end()) chosen.push_back(entry);
  }

  const FiadHeaderKind kind = options.m_plain ? FiadHeaderKind::Plain : FiadHeaderKind::Tifiles;
  const std::string outDir = options.m_output.empty() ? "." : options.m_output;
  std::vector<Fiad> fiads;
  int status = kExitOk;
  for (const DiskEntry* entry : chosen) {
    FiadRead taken = TakeDiskFile(*image, *entry, kind);
    if (taken.m_fiad) {
      fiads.push_back(std::move(*taken.m_fiad));
    } else {
      Complain(command,
               "'" + path + "': " + Printable(entry->m_name) + " cannot be read: " + taken.m_reason,
               io);
      status = kExitFailed;
    }
  }
  std::vector<std::string> names;
  for (const Fiad& fiad : fiads) names.push_back(fiad.m_name);
  std::vector<std::string> files;
  for (const std::string& name : SafeFileNames(names)) {
    files.push_back((fs::path(outDir) / (name + ".FIAD")).string());
  }
  // Every output is checked before any is written.
  for (const std::string& file : files) {
    if (!CheckOutput(command, file, options, io)) return kExitUsage;
  }
  if (!fiads.empty() && !PrepareFolder(command, outDir, io)) return kExitUsage;
  int written = 0;
  for (size_t i = 0; i < fiads.size(); ++i) {
    const int one = WriteOutput(command, files[i], FiadFileBytes(fiads[i]), options, io);
    status = std::max(status, one);
    if (one == kExitOk) ++written;
  }
  std::fprintf(io.m_err, "tavlin-cli disk extract: %d FIAD file%s (%s header) written to '%s'\n",
               written, written == 1 ? "" : "s", options.m_plain ? "plain" : "TIFILES",
               outDir.c_str());
  return status;
}

// ---- add, delete, rename ------------------------------------------------------

int RunAdd(const Options& options, const Streams& io) {
  const Command& command = DiskAddCommand();
  const std::string& path = options.m_inputs.front();
  if (options.m_inputs.size() < 2) {
    Complain(command, "which FIAD files?", io);
    return kExitUsage;
  }
  std::vector<Fiad> fiads;
  std::map<std::string, std::string> named;  // FIAD name -> its file
  for (size_t i = 1; i < options.m_inputs.size(); ++i) {
    const std::string& input = options.m_inputs[i];
    FileProbe file;
    if (const Outcome opened = file.Open(input); !opened) {
      Complain(command, "cannot read '" + input + "': " + opened.Message(), io);
      return kExitUsage;
    }
    // A disk's file may be longer than a FIAD the window opens.
    FiadRead read;
    read.m_reason = FiadLengthProblem(file.Length(), kFiadLongestLength);
    if (read.m_reason.empty()) {
      std::vector<uint8_t> bytes;
      if (!file.ReadAll(bytes)) {
        Complain(command, "cannot read '" + input + "': it could not be read", io);
        return kExitUsage;
      }
      read = ReadFiad(bytes, file.FileName(), kFiadLongestLength);
    }
    if (!read.m_fiad) {
      // Program text goes on as the PROGRAM file it tokenises into.
      const Recognition recognition = Recognise(file);
      const Verdict* best = recognition.Best();
      if (best == nullptr || best->m_format->m_name != kProgramTextFormatName) {
        Complain(command, "'" + input + "' is not a FIAD file: " + read.m_reason, io);
        return kExitUsage;
      }
      OpenedFile text = best->m_format->m_open(file);
      if (!text.m_outcome) {
        Complain(command, "'" + input + "' cannot be opened as a BASIC program text:", io);
        ComplainLines(command, "", text.m_outcome.Message(), io);
        return kExitUsage;
      }
      read.m_fiad = std::move(text.m_fiads.front());
    }
    const auto [at, fresh] = named.emplace(read.m_fiad->m_name, input);
    if (!fresh) {
      Complain(command,
               "'" + at->second + "' and '" + input + "' both hold a file named " +
                   Printable(read.m_fiad->m_name),
               io);
      return kExitUsage;
    }
    fiads.push_back(std::move(*read.m_fiad));
  }
  const DiskFileChange change = PutFiadsOnDiskFile(path, fiads, NewDisk{}, options.m_overwrite);
  if (!change.m_result) {
    Complain(command, DiskChangeText(path, change.m_result), io);
    return DiskChangeStatus(change.m_result.m_change);
  }
  std::fprintf(io.m_err, "tavlin-cli disk add: %zu file%s put on '%s'\n", fiads.size(),
               fiads.size() == 1 ? "" : "s", path.c_str());
  return kExitOk;
}

int RunDelete(const Options& options, const Streams& io) {
  return ChangeWithOperands(
      DiskDeleteCommand(), options, 1, "which files?", io, [&](DiskImage& image) {
        for (size_t i = 1; i < options.m_inputs.size(); ++i) {
          DiskChangeResult deleted = DeleteDiskFile(image, options.m_inputs[i]);
          if (!deleted) return deleted;
        }
        return DiskChangeResult{};
      });
}

int RunRename(const Options& options, const Streams& io) {
  if (options.m_inputs.size() > 3) {
    Complain(DiskRenameCommand(), "give the disk image, the file's name and its new name", io);
    return kExitUsage;
  }
  return ChangeWithOperands(
      DiskRenameCommand(), options, 2, "give the disk image, the file's name and its new name", io,
      [&](DiskImage& image) {
        return RenameDiskFile(image, options.m_inputs[1], options.m_inputs[2]);
      });
}

// ---- create, check ------------------------------------------------------------

int RunCreate(const Options& options, const Streams& io) {
  const Command& command = DiskCreateCommand();
  const std::string& path = options.m_inputs.front();
  const DiskGeometry* geometry =
      options.m_geometry.empty() ? &DefaultGeometry() : FindGeometry(options.m_geometry);
  if (geometry == nullptr) {
    Complain(
        command,
        "--geometry takes " + GeometryNames() + ", not '" + Printable(options.m_geometry) + "'",
        io);
    return kExitUsage;
  }
  const std::string volume = options.m_volume.empty()
                                 ? VolumeNameFor(fs::path(path).filename().string())
                                 : options.m_volume;
  if (const std::string problem = TiNameProblem(volume); !problem.empty()) {
    Complain(command, "the volume name " + Printable(problem), io);
    return kExitUsage;
  }
  // The image is this command's output, not an input.
  Options output = options;
  output.m_inputs.clear();
  if (!CheckOutput(command, path, output, io)) return kExitUsage;
  return WriteOutput(command, path, SectorDumpBytes(BlankDisk(*geometry, volume)), output, io);
}

int RunCheck(const Options& options, const Streams& io) {
  const Command& command = DiskCheckCommand();
  const std::string& path = options.m_inputs.front();
  const std::optional<DiskImage> image = LoadDisk(command, path, io);
  if (!image) return kExitUsage;
  const std::vector<DiskFinding> findings = CheckDisk(*image);
  bool faults = false;
  std::string text;
  for (const DiskFinding& finding : findings) {
    faults = faults || finding.m_level == FindingLevel::Fault;
    text += path + ": " + (finding.m_level == FindingLevel::Fault ? "fault: " : "note: ") +
            Printable(finding.m_text) + "\n";
  }
  if (findings.empty()) text = path + ": the disk is sound\n";
  std::fputs(text.c_str(), io.m_out);
  if (!FinishStandardOutput(command, io)) return kExitFailed;
  return faults ? kExitFailed : kExitOk;
}

// ---- the tables -----------------------------------------------------------------

constexpr std::string_view kInput = "disk image";

constexpr std::array<OptionUse, 3> kExtractOptions = {{
    {Option::Output, "DIR", "the folder for the FIAD files (default .)"},
    {Option::Plain, "", "write plain (V9T9) headers instead of TIFILES headers"},
    {Option::Overwrite, "", "replace FIAD files that are already there"},
}};
constexpr std::array<OptionUse, 1> kAddOptions = {{
    {Option::Overwrite, "", "replace files of the same name on the disk"},
}};
constexpr std::array<OptionUse, 3> kCreateOptions = {{
    {Option::Geometry, "GEOMETRY", "sssd, dssd, ssdd, dsdd (the default), ... (see above)"},
    {Option::Volume, "NAME", "the volume name (default: the image's file name in capitals)"},
    {Option::Overwrite, "", "replace a file that is already there"},
}};

constexpr std::string_view kReadStatus =
    "Exit status: 0 done, 1 standard output could not be written, 2 bad usage, or a\n"
    "file that cannot be read or is no disk image.\n";
constexpr std::string_view kChangeStatus =
    "Exit status: 0 done, 1 the disk is full or the image could not be written, 2\n"
    "bad usage, a file that cannot be read, is no disk image or is damaged, no such\n"
    "file, or a name taken. A refused change leaves the image as it was.\n";

}  // namespace

const Command& DiskListCommand() {
  static const Command command{
      "disk list",
      "list the files of a disk image",
      "IMAGE",
      "Shows the disk's geometry (told by its volume block: an SSDD and a DSSD\n"
      "image have one size), its volume name and free sectors, and each file as\n"
      "the TI's catalogue shows it: its name, its size in sectors (its descriptor\n"
      "included), its type (PROGRAM, DIS/FIX 80, DIS/VAR 80, INT/FIX 128, INT/VAR\n"
      "254, ...) and P when it is protected. A file that cannot be read says why.\n"
      "Sector dumps of every geometry (90 KiB SSSD to 1.44 MiB) and PC99 track\n"
      "dumps are read.\n",
      {},
      TuningUse::None,
      kInput,
      "",
      kReadStatus,
      RunList};
  return command;
}

const Command& DiskExtractCommand() {
  static const Command command{
      "disk extract",
      "write files of a disk image as FIAD files",
      "IMAGE [NAME...] [-o DIR] [--plain] [--overwrite]",
      "Writes each named file of the disk (every file when none is named) as\n"
      "DIR/NAME.FIAD, with a TIFILES header (the file's name and dates in it) or,\n"
      "with --plain, a plain (V9T9) header, which is the first 28 bytes of the\n"
      "disk's descriptor. Every field is kept: type, flags, records per sector,\n"
      "EOF offset, record length, level-3 count and all the file's sectors. No\n"
      "file is written before every output has been checked.\n",
      kExtractOptions,
      TuningUse::None,
      kInput,
      "",
      "Exit status: 0 done, 1 a file could not be read off the disk or written, 2\n"
      "bad usage, an image that cannot be read, no such file, or a FIAD file that is\n"
      "already there.\n",
      RunExtract,
      true};
  return command;
}

const Command& DiskAddCommand() {
  static const Command command{
      "disk add",
      "put FIAD files on a disk image",
      "IMAGE FIAD|PROG.TXT... [--overwrite]",
      "Puts each FIAD file (plain or TIFILES header, any type and length) on the\n"
      "disk under its name, every field of its header kept; a file of that name\n"
      "on the disk is replaced only with --overwrite. The files go on as the TI's\n"
      "controller puts them (descriptors from sector 2, data from sector 34, the\n"
      "index sorted), all of them or none. A BASIC program text goes on as the\n"
      "PROGRAM file it tokenises into, named after the text file. A damaged disk\n"
      "(see 'disk check') and a track dump are not changed.\n",
      kAddOptions,
      TuningUse::None,
      kInput,
      "",
      kChangeStatus,
      RunAdd,
      true};
  return command;
}

const Command& DiskDeleteCommand() {
  static const Command command{
      "disk delete",
      "take files off a disk image",
      "IMAGE NAME...",
      "Takes the named files off the disk: their sectors are free again and the\n"
      "index no longer lists them.\n",
      {},
      TuningUse::None,
      kInput,
      "",
      kChangeStatus,
      RunDelete,
      true};
  return command;
}

const Command& DiskRenameCommand() {
  static const Command command{
      "disk rename",
      "rename a file on a disk image",
      "IMAGE NAME NEWNAME",
      "Gives the file a new name of one to ten characters (no blank or dot) and\n"
      "sorts the index again.\n",
      {},
      TuningUse::None,
      kInput,
      "",
      kChangeStatus,
      RunRename,
      true};
  return command;
}

const Command& DiskCreateCommand() {
  static const Command command{
      "disk create",
      "make a blank disk image",
      "IMAGE [--geometry GEOMETRY] [--volume NAME] [--overwrite]",
      "Writes a freshly formatted disk as a sector dump. The geometries: sssd (90\n"
      "KiB), dssd and ssdd (180 KiB), dsdd (360 KiB, the default), ssdd-16 and\n"
      "dsdd-16 (16 sectors a track), dssd80 (360 KiB), dsdd80 (720 KiB) and dshd80\n"
      "(1.44 MiB); disks of more than 1600 sectors count in allocation units.\n",
      kCreateOptions,
      TuningUse::None,
      kInput,
      "",
      "Exit status: 0 done, 1 the image could not be written, 2 bad usage, or a\n"
      "file that is already there.\n",
      RunCreate};
  return command;
}

const Command& DiskCheckCommand() {
  static const Command command{
      "disk check",
      "say what is wrong with a disk image",
      "IMAGE",
      "Checks the volume block against the image, the index (its pointers, its\n"
      "order, its end), every descriptor (its data chain inside the disk, its\n"
      "record count against its sectors) and the bitmap against the sectors the\n"
      "files use. Each finding is a line: a fault loses or spoils data (and\n"
      "Tavlin does not change such a disk), a note is odd but harmless.\n",
      {},
      TuningUse::None,
      kInput,
      "",
      "Exit status: 0 no fault, 1 a fault was found or standard output could not\n"
      "be written, 2 bad usage, or a file that cannot be read or is no disk image.\n",
      RunCheck};
  return command;
}

}  // namespace tavlin::cli
