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

// What Save All does with a file of the folder that has the name it would
// write: replaces it, or keeps it and writes under the next free name
// (NAME~2, NAME~3, ...), so nothing in the folder is replaced.
enum class FolderClash { Replace, KeepBoth };

struct SaveAllOptions {
  std::vector<int> m_slots;  // the slots to write, in slot order; empty: every used slot
  FolderClash m_clash = FolderClash::Replace;
};

// The file names (NAME.FIAD, NAME.TXT) Save All with `options` would write
// that `folder` holds already, in any case.
std::vector<std::string> SaveAllClashes(const FiadList& list, const std::string& folder,
                                        const SaveAllOptions& options = {});

// `fileName` ("GAME.wav") when `folder` holds no file of that name in any
// case, else the first free "GAME~2.wav", "GAME~3.wav", ...
std::string FreeFileName(const std::string& folder, const std::string& fileName);

struct SaveAllResult {
  Outcome m_outcome;
  std::vector<SaveAllName> m_written;  // each FIAD written, with the name it was written under
};
SaveAllResult SaveFiadsToFolder(Session& session, const std::string& folder,
                                const SaveAllOptions& options);

// Writes NAME.FIAD and NAME.TXT for every used slot, in slot order. Two FIADs
// whose file names would be the same (after the replacements above, or
// differing only in case, which many file systems do not tell apart) get
// "~2", "~3", ... so neither overwrites the other. Every file is tried; the
// result names the ones that could not be written.
Outcome SaveAll(Session& session, const std::string& folder);

}  // namespace tavlin
