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

std::vector<SaveAllName> SaveAllNames(const FiadList& list) {
  std::vector<int> slots;
  std::vector<std::string> fiadNames;
  for (int slot = 1; slot <= kFiadCapacity; ++slot) {
    if (!list.m_slots[static_cast<size_t>(slot)].m_used) continue;
    slots.push_back(slot);
    fiadNames.push_back(SlotName(list, slot));
  }
  const std::vector<std::string> safe = SafeFileNames(fiadNames);
  std::vector<SaveAllName> names;
  for (size_t i = 0; i < slots.size(); ++i) names.push_back({slots[i], safe[i]});
  return names;
}

Outcome SaveAll(Session& session, const std::string& folder) {
  std::vector<std::string> failures;
  const std::filesystem::path base(folder);
  for (const auto& [slot, name] : SaveAllNames(session.m_fiads)) {
    const Fiad& fiad = session.m_fiads.m_slots[static_cast<size_t>(slot)].m_fiad;
    const std::string fiadPath = (base / (name + ".FIAD")).string();
    const std::string textPath = (base / (name + ".TXT")).string();

    if (Outcome written = WriteFiadFile(fiad, fiadPath); !written)
      failures.push_back(written.Message());

    session.m_listing.m_textOnlyMode = true;
    session.m_listing.m_text.clear();
    ShowBasicListing(session.m_listing, session.m_fiads, ListingWorkBuffer(session.m_tape), slot);
    const std::string& text = session.m_listing.m_text;
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()),
                                         text.size());
    if (Outcome written = WriteFileAtomically(textPath, bytes); !written) {
      failures.push_back(written.Message());
    }
  }
  if (failures.empty()) return Outcome::Ok();
  std::string message = "Save All could not write " + std::to_string(failures.size()) +
                        (failures.size() == 1 ? " file:" : " files:");
  for (const std::string& failure : failures) message += "\n" + failure;
  return Outcome::Fail(message);
}

}  // namespace tavlin
