// Save All.

#include "session/SaveAll.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <span>
#include <vector>

#include "core/AtomicFile.h"
#include "fiad/FiadFile.h"
#include "session/Session.h"
#include "viewer/Listing.h"

namespace tavlin {

namespace {

constexpr std::string_view kUnsafeCharacters = "/\\:*?\"<>|";

std::string FoldCase(std::string_view text) {
  std::string folded(text);
  std::transform(folded.begin(), folded.end(), folded.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return folded;
}

// The first of NAME, NAME~2, NAME~3, ... not taken yet in this Save All.
std::string UniqueName(const std::string& name, std::set<std::string>& taken) {
  std::string candidate = name;
  for (int n = 2; taken.count(FoldCase(candidate)) > 0; ++n) {
    candidate = name + "~" + std::to_string(n);
  }
  taken.insert(FoldCase(candidate));
  return candidate;
}

}  // namespace

std::string SafeFileName(std::string_view fiadName) {
  if (fiadName.empty()) return "_";
  std::string safe(fiadName);
  for (char& c : safe) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127 || kUnsafeCharacters.find(c) != std::string_view::npos) c = '_';
  }
  // A leading dot hides the file (and makes "." and ".." the folders).
  if (safe.front() == '.') safe.front() = '_';
  return safe;
}

std::vector<std::string> SafeFileNames(std::span<const std::string> names) {
  std::vector<std::string> safe;
  std::set<std::string> taken;
  for (const std::string& name : names) safe.push_back(UniqueName(SafeFileName(name), taken));
  return safe;
}

namespace {

// The file names of `folder`, case folded (an unreadable folder holds none).
std::set<std::string> FolderNames(const std::string& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    names.insert(FoldCase(it->path().filename().string()));
  }
  return names;
}

std::vector<int> ChosenSlots(const FiadList& list, const SaveAllOptions& options) {
  std::vector<int> slots;
  for (int slot = 1; slot <= SlotCount(list); ++slot) {
    if (!list.m_slots[static_cast<size_t>(slot)].m_used) continue;
    if (options.m_slots.empty() ||
        std::find(options.m_slots.begin(), options.m_slots.end(), slot) != options.m_slots.end()) {
      slots.push_back(slot);
    }
  }
  return slots;
}

// The names of `slots`, unique among themselves and, unless `inFolder` is
// empty, beside the stems of the .FIAD and .TXT files of the folder.
std::vector<SaveAllName> NamesFor(const FiadList& list, const std::vector<int>& slots,
                                  const std::set<std::string>& inFolder) {
  std::set<std::string> taken;
  for (const std::string& file : inFolder) {
    for (const std::string_view extension : {".FIAD", ".TXT"}) {
      if (file.size() > extension.size() && file.ends_with(extension)) {
        taken.insert(file.substr(0, file.size() - extension.size()));
      }
    }
  }
  std::vector<SaveAllName> names;
  for (const int slot : slots) {
    names.push_back({slot, UniqueName(SafeFileName(SlotName(list, slot)), taken)});
  }
  return names;
}

}  // namespace

std::string FreeFileName(const std::string& folder, const std::string& fileName) {
  const std::set<std::string> inFolder = FolderNames(folder);
  const size_t dot = fileName.find_last_of('.');
  const std::string stem =
      dot == std::string::npos || dot == 0 ? fileName : fileName.substr(0, dot);
  const std::string extension =
      stem.size() == fileName.size() ? std::string() : fileName.substr(dot);
  std::string candidate = fileName;
  for (int n = 2; inFolder.count(FoldCase(candidate)) > 0; ++n) {
    candidate = stem + "~" + std::to_string(n) + extension;
  }
  return candidate;
}

std::vector<SaveAllName> SaveAllNames(const FiadList& list) {
  return NamesFor(list, ChosenSlots(list, {}), {});
}

std::vector<std::string> SaveAllClashes(const FiadList& list, const std::string& folder,
                                        const SaveAllOptions& options) {
  const std::set<std::string> inFolder = FolderNames(folder);
  std::vector<std::string> clashes;
  for (const SaveAllName& name : NamesFor(list, ChosenSlots(list, options), {})) {
    for (const std::string_view extension : {".FIAD", ".TXT"}) {
      const std::string file = name.m_name + std::string(extension);
      if (inFolder.count(FoldCase(file)) > 0) clashes.push_back(file);
    }
  }
  return clashes;
}

SaveAllResult SaveFiadsToFolder(Session& session, const std::string& folder,
                                const SaveAllOptions& options) {
  SaveAllResult result;
  std::vector<std::string> failures;
  const std::filesystem::path base(folder);
  const std::set<std::string> inFolder =
      options.m_clash == FolderClash::KeepBoth ? FolderNames(folder) : std::set<std::string>();
  for (const SaveAllName& named :
       NamesFor(session.m_fiads, ChosenSlots(session.m_fiads, options), inFolder)) {
    const auto& [slot, name] = named;
    const Fiad& fiad = session.m_fiads.m_slots[static_cast<size_t>(slot)].m_fiad;
    const std::string fiadPath = (base / (name + ".FIAD")).string();
    const std::string textPath = (base / (name + ".TXT")).string();

    bool written = true;
    if (Outcome saved = WriteFiadFile(fiad, fiadPath); !saved) {
      failures.push_back(saved.Message());
      written = false;
    }

    session.m_listing.m_textOnlyMode = true;
    session.m_listing.m_text.clear();
    ShowBasicListing(session.m_listing, session.m_fiads, ListingWorkBuffer(session.m_tape), slot);
    const std::string& text = session.m_listing.m_text;
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()),
                                         text.size());
    if (Outcome saved = WriteFileAtomically(textPath, bytes); !saved) {
      failures.push_back(saved.Message());
      written = false;
    }
    if (written) result.m_written.push_back(named);
  }
  if (failures.empty()) {
    result.m_outcome = Outcome::Ok();
    return result;
  }
  std::string message = "Save All could not write " + std::to_string(failures.size()) +
                        (failures.size() == 1 ? " file:" : " files:");
  for (const std::string& failure : failures) message += "\n" + failure;
  result.m_outcome = Outcome::Fail(message);
  return result;
}

Outcome SaveAll(Session& session, const std::string& folder) {
  return SaveFiadsToFolder(session, folder, {}).m_outcome;
}

}  // namespace tavlin
