#pragma once
// The commands of tavlin-cli; each lives in its own file.

#include "Cli.h"

namespace tavlin::cli {

const Command& EncodeCommand();
const Command& InfoCommand();
const Command& DecodeCommand();
const Command& ListCommand();
const Command& DumpCommand();
const Command& ConvertCommand();
const Command& RecoverCommand();
const Command& ArchiveCommand();
const Command& CaptureCommand();
const Command& PlayCommand();
const Command& DevicesCommand();
const Command& TokenizeCommand();
// The disk image commands (DiskCommand.cpp).
const Command& DiskListCommand();
const Command& DiskExtractCommand();
const Command& DiskAddCommand();
const Command& DiskDeleteCommand();
const Command& DiskRenameCommand();
const Command& DiskCreateCommand();
const Command& DiskCheckCommand();

}  // namespace tavlin::cli
