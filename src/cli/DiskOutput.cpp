#include "DiskOutput.h"

#include <filesystem>

#include "Output.h"
#include "core/OutputTarget.h"
#include "disk/DiskCheck.h"
#include "disk/DiskFile.h"

namespace tavlin::cli {

int DiskChangeStatus(DiskChange change) {
  switch (change) {
    case DiskChange::Done:
      return kExitOk;
    case DiskChange::NoRoom:
    case DiskChange::NotWritten:
      return kExitFailed;
    default:
      return kExitUsage;
  }
}

std::string DiskChangeText(const std::string& disk, const DiskChangeResult& result) {
  return "'" + disk + "': " + Printable(result.m_message) +
         (result.m_change == DiskChange::NameTaken ? "; give --overwrite to replace it" : "");
}

bool CheckDiskOutput(const Command& command, const Options& options, const Streams& io) {
  const std::string& disk = options.m_disk;
  if (disk.empty()) return true;
  const OutputVerdict verdict = CheckOutputTarget(disk, true, options.m_inputs);
  switch (verdict.m_check) {
    case OutputCheck::IsInput:
      Complain(command, "'" + disk + "' is an input; choose another disk image", io);
      return false;
    case OutputCheck::IsFolder:
      Complain(command, "'" + disk + "' is a folder, not a disk image", io);
      return false;
    case OutputCheck::Unreachable:
      Complain(command, "cannot write '" + disk + "': " + verdict.m_error.message(), io);
      return false;
    default:
      break;
  }
  for (const std::string* other : {&options.m_log, &options.m_report}) {
    if (!other->empty() && SameFile(*other, disk)) {
      Complain(command,
               "'" + disk + "' is the disk image; choose another name for the " +
                   (other == &options.m_log ? "log" : "report"),
               io);
      return false;
    }
  }
  std::error_code error;
  if (!std::filesystem::exists(disk, error)) return true;
  const DiskRead read = ReadDiskImageFile(disk);
  if (!read.m_image) {
    Complain(command, read.m_reason, io);
    return false;
  }
  if (const Outcome may = MayChangeDisk(*read.m_image); !may) {
    Complain(command, "'" + disk + "' cannot take the files: " + may.Message(), io);
    return false;
  }
  return true;
}

int PutOnDiskOutput(const Command& command, std::span<const Fiad> fiads, const Options& options,
                    const Streams& io) {
  const std::string& disk = options.m_disk;
  const NewDisk blank{&DefaultGeometry(),
                      VolumeNameFor(std::filesystem::path(disk).filename().string())};
  const DiskFileChange change = PutFiadsOnDiskFile(disk, fiads, blank, options.m_overwrite);
  if (!change.m_result) {
    Complain(command, DiskChangeText(disk, change.m_result), io);
    return DiskChangeStatus(change.m_result.m_change);
  }
  std::fprintf(
      io.m_err, "tavlin-cli %s: %zu file%s put on '%s'%s\n", std::string(command.m_name).c_str(),
      fiads.size(), fiads.size() == 1 ? "" : "s", disk.c_str(),
      change.m_created ? (", a new " + std::string(DefaultGeometry().m_name) + " disk").c_str()
                       : "");
  return kExitOk;
}

}  // namespace tavlin::cli
