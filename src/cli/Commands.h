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

}  // namespace tavlin::cli
