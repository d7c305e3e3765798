#pragma once
// Save All: every stored FIAD is written into one folder, as NAME.FIAD and as
// NAME.TXT holding its listing (or its dump when it is not a program).

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Outcome.h"

namespace tavlin {

struct FiadList;
struct Session;

// A FIAD's name as a file name inside the chosen folder. FIAD names come from
// tapes and file headers, so anything that would leave the folder or that a
// file name cannot hold is replaced by "_": "/", "\", the characters
// Windows refuses (: * ? " < > |), control bytes, a leading dot (which would
// hide the file, or name the folder itself or its parent) and the empty name.
// The FIAD itself keeps its name.
std::string SafeFileName(std::string_view fiadName);

// The SafeFileName of each name, made unique as SaveAll describes: a name
// taken already (also in another case) gets "~2", "~3", ...
std::vector<std::string> SafeFileNames(std::span<const std::string> names);

// The file name (without extension) of every used slot, in slot order: its
// SafeFileName, made unique as SaveAll describes.
struct SaveAllName {
  int m_slot = 0;
  std::string m_name;
};
std::vector<SaveAllName> SaveAllNames(const FiadList& list);

// Writes NAME.FIAD and NAME.TXT for every used slot, in slot order. Two FIADs
// whose file names would be the same (after the replacements above, or
// differing only in case, which many file systems do not tell apart) get
// "~2", "~3", ... so neither overwrites the other. Every file is tried; the
// result names the ones that could not be written.
Outcome SaveAll(Session& session, const std::string& folder);

}  // namespace tavlin
