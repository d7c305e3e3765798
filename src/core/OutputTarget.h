#pragma once
// What may be written where: a command never writes over one of its own
// inputs, and replaces an existing file only when the user said so. A device
// or a FIFO is no file to lose (it is written in place), so it always passes.

#include <span>
#include <string>

namespace tavlin {

enum class OutputCheck {
  Ok,
  IsInput,   // the target is one of the inputs (also through a link)
  Exists,    // a regular file stands there and replacing was not asked for
  IsFolder,  // a folder stands there
};

OutputCheck CheckOutputTarget(const std::string& path, bool replace,
                              std::span<const std::string> inputs);

}  // namespace tavlin
