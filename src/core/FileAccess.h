#pragma once
// Why a file cannot be read, and the box that says so: one text for Open,
// Start and the bit recognition window, naming the file and the reason.

#include <string>
#include <string_view>

#include "core/Outcome.h"

namespace tavlin {

inline constexpr std::string_view kFileAccessError = "Error accessing file.";

// Ok when `path` names a regular file that can be opened for reading;
// otherwise why not: "No such file or directory", "it is a folder", "it is not
// a regular file", or the system's reason ("Permission denied").
Outcome CheckReadableFile(const std::string& path);

// "Error accessing file." and, under it, "<file name>: <reason>." (the reason
// alone when there is no name).
std::string FileAccessErrorText(std::string_view fileName, std::string_view reason);
// The same for `path`, with the reason CheckReadableFile finds now.
std::string FileAccessErrorText(const std::string& path);

}  // namespace tavlin
