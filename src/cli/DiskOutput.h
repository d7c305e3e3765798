#pragma once
// The --disk output of decode and recover: every file found goes onto a disk
// image as well as (or, without -o, instead of) into FIAD files. The image is
// made as a DSDD disk named after its file when it is not there.

#include <span>

#include "Cli.h"
#include "disk/DiskEdit.h"
#include "fiad/Fiad.h"

namespace tavlin::cli {

// Whether the command writes FIAD files: always but with --disk and no -o.
inline bool WritesFiadFiles(const Options& options) {
  return options.m_disk.empty() || !options.m_output.empty();
}

// The exit status of a disk change: 0 done, 1 the disk was full or the image
// could not be written, 2 refused (no disk, a damaged one, a name taken, ...).
int DiskChangeStatus(DiskChange change);
// Why a change of the image at `disk` did not happen, with the advice the
// command line gives ("give --overwrite to replace it").
std::string DiskChangeText(const std::string& disk, const DiskChangeResult& result);

// Before the run: true when --disk is not given or may take the files; false
// after saying why not (it is an input or a folder, or a file that is no disk
// image Tavlin changes).
bool CheckDiskOutput(const Command& command, const Options& options, const Streams& io);

// After the run: puts the FIADs on the disk, all or none; the exit status.
int PutOnDiskOutput(const Command& command, std::span<const Fiad> fiads, const Options& options,
                    const Streams& io);

}  // namespace tavlin::cli
