// The FIAD list: storing a converted tape file or an opened FIAD file in the
// first free slot under a unique name, and the Delete and Rename buttons.
#include "fiad/FiadList.h"

#include <algorithm>
#include <optional>

#include "core/ConversionLog.h"
#include "core/Host.h"
#include "tape/TapeState.h"

namespace tavlin {

namespace {

void ClearSlot(FiadSlot& slot) {
  slot = FiadSlot{};
}

int FirstFreeSlot(const FiadList& list) {
  for (int i = 1; i <= SlotCount(list); ++i) {
    if (!list.m_slots[static_cast<size_t>(i)].m_used) return i;
  }
  return -1;
}

// The first free slot; a growing list adds one when none is free.
int TakeFreeSlot(FiadList& list) {
  const int free = FirstFreeSlot(list);
  if (free != -1 || !list.m_grows) return free;
  list.m_slots.emplace_back();
  return SlotCount(list);
}

// The name question of a store: asked until the answer has at most ten
// characters; nothing when it was cancelled.
std::optional<std::string> AskStoreName(Host& host, const std::string& candidate) {
  for (;;) {
    std::optional<std::string> answer =
        host.AskText("Enter name for FIAD", "Enter new name of FIAD (10 Chars max)", candidate);
    if (!answer || static_cast<int>(answer->size()) <= kFiadNameLength) return answer;
  }
}

// A name question was cancelled: nothing is stored, and the log says so.
int StoreCancelled(ConversionLog& log, Host& host) {
  log.Append(kFiadNotStored);
  log.Show(host);
  return -1;
}

}  // namespace

std::string FiadListFullText(std::string_view notStored) {
  std::string text(kFiadListFullLead);
  text += notStored;
  text += kFiadListFullAdvice;
  return text;
}

int SlotCount(const FiadList& list) {
  return static_cast<int>(list.m_slots.size()) - 1;
}

bool IsFull(const FiadList& list) {
  return !list.m_grows && FirstFreeSlot(list) == -1;
}

std::string FreeTapeName(const FiadList& list, int skip) {
  for (int n = 1;; ++n) {
    std::string name = "TAPE" + std::to_string(n);
    if (CountSlotsByName(list, name) == 0 && skip-- == 0) return name;
  }
}

void ShowHeldFullListBoxes(FiadList& list, Host& host, const std::vector<std::string>& notStored) {
  list.m_holdFullBoxes = false;
  if (!notStored.empty()) {
    std::string files = "The FIAD list is full and ";
    files += notStored.size() == 1 ? "this file of the recording was"
                                   : "these files of the recording were";
    files += " not stored:\r\n";
    for (const std::string& file : notStored) files += "  " + file + "\r\n";
    host.ShowMessage(std::string(kFiadListFullTitle), FiadListFullText(files));
  } else if (list.m_heldBecameFull) {
    host.ShowMessage(std::string(kFiadListNowFullTitle), std::string(kFiadListNowFullText));
  }
  list.m_heldBecameFull = false;
}

std::string SlotName(const FiadList& list, int slot) {
  if (slot < 1 || slot > SlotCount(list)) return {};
  const FiadSlot& s = list.m_slots[slot];
  return s.m_used ? TrimRight(s.m_fiad.m_name) : std::string();
}

int FindSlotByName(const FiadList& list, std::string_view name) {
  const std::string wanted = TrimRight(name);
  for (int i = 1; i <= SlotCount(list); ++i) {
    if (SlotName(list, i) == wanted) return i;
  }
  return -1;
}

int CountSlotsByName(const FiadList& list, std::string_view name) {
  const std::string wanted = TrimRight(name);
  int count = 0;
  for (int i = 1; i <= SlotCount(list); ++i) {
    if (SlotName(list, i) == wanted) ++count;
  }
  return count;
}

std::string RecordingStem(std::string_view fileName) {
  const size_t slash = fileName.find_last_of("/\\");
  if (slash != std::string_view::npos) fileName.remove_prefix(slash + 1);
  const size_t dot = fileName.find_last_of('.');
  if (dot != std::string_view::npos && dot > 0) fileName = fileName.substr(0, dot);
  std::string stem;
  for (const char c : fileName) {
    if (c >= 'a' && c <= 'z') {
      stem += static_cast<char>(c - 'a' + 'A');
    } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
      stem += c;
    }
  }
  return stem.empty() ? std::string("TAPE") : stem;
}

std::string StemFiadName(std::string_view stem, int number) {
  const std::string suffix = "-" + std::to_string(std::max(number, 1));
  const size_t room = static_cast<size_t>(kFiadNameLength) - std::min<size_t>(suffix.size(), 9);
  return std::string(stem.substr(0, std::min(stem.size(), room))) + suffix;
}

int StoreConvertedFiad(FiadList& list, const TapeState& tape, ConversionLog& log, Host& host,
                       ConvertedName name) {
  // The tape announces its record count in one byte.
  const int recordCount = std::clamp<int>(tape.m_block.m_recordCount, 0, kMaxTapeRecords);

  if (name.m_ask) {
    const std::string offered(name.m_offered);
    for (;;) {
      std::optional<std::string> answer = host.AskText(
          "Tavlin - Conversion complete", "Enter name of FIAD. (10 Chars Max)", offered);
      if (!answer) return StoreCancelled(log, host);
      if (!answer->empty() && static_cast<int>(answer->size()) <= kFiadNameLength) {
        list.m_fiadName = std::move(*answer);
        break;
      }
    }
  } else {
    for (int n = std::max(name.m_firstNumber, 1);; ++n) {
      std::string free =
          name.m_stem.empty() ? "TAPE" + std::to_string(n) : StemFiadName(name.m_stem, n);
      if (CountSlotsByName(list, free) == 0) {
        list.m_fiadName = std::move(free);
        break;
      }
    }
  }

  // A program file of the records, in whole sectors: the end of the last one
  // is what the record buffer holds after the file's data, zeros after a
  // conversion. A tape of 255 records fills 64 sectors, and every byte of them
  // is kept.
  const auto& records = tape.m_recordBuffer;
  const size_t dataBytes = static_cast<size_t>(recordCount) * kRecordBytes;
  std::vector<uint8_t> image(dataBytes);
  for (size_t i = 0; i < dataBytes; ++i) image[i] = static_cast<uint8_t>(records[i + 1] & 0xFF);
  Fiad fiad = ProgramFiad(list.m_fiadName, image);
  for (size_t i = dataBytes; i < fiad.m_data.size(); ++i) {
    fiad.m_data[i] = static_cast<uint8_t>(records[i + 1] & 0xFF);
  }
  return AddFiadToList(list, log, host, std::move(fiad));
}

int AddFiadToList(FiadList& list, ConversionLog& log, Host& host, Fiad fiad) {
  list.m_fiadName = fiad.m_name;
  std::string candidate = list.m_fiadName;
  while (FindSlotByName(list, candidate) != -1) {
    host.ShowMessage("Tavlin - Warning", "FIAD with that name exists!");
    const std::optional<std::string> answer = AskStoreName(host, candidate);
    if (!answer) return StoreCancelled(log, host);
    candidate = TrimRight(*answer);
  }
  candidate = TrimRight(candidate);
  list.m_fiadName = candidate;
  // The list box shows the candidate, so the slot answers to it (a plain
  // header's name field is written with it when the FIAD is saved).
  fiad.m_name = candidate;

  host.FocusFiadList();

  const int target = TakeFreeSlot(list);
  if (target == -1) {
    if (!list.m_holdFullBoxes) {
      host.ShowMessage(std::string(kFiadListFullTitle), FiadListFullText());
    }
    return -1;
  }

  // A FIAD of 0 records is still a stored FIAD.
  FiadSlot& slot = list.m_slots[target];
  slot.m_fiad = std::move(fiad);
  slot.m_used = true;

  list.m_items.insert(list.m_items.begin(), candidate);
  host.FiadListChanged();

  if (IsFull(list) && list.m_holdFullBoxes) {
    list.m_heldBecameFull = true;
  } else if (IsFull(list)) {
    host.ShowMessage(std::string(kFiadListNowFullTitle), std::string(kFiadListNowFullText));
  }

  log.Append("\r\nFIAD stored as: " + list.m_fiadName + "\r\n\r\n");
  log.Show(host);
  return target;
}

void DeleteFiad(FiadList& list, Host& host, int item) {
  if (item < 0 || item >= static_cast<int>(list.m_items.size())) return;
  const std::string text = list.m_items[item];
  list.m_items.erase(list.m_items.begin() + item);
  host.FiadListChanged();
  const int slot = FindSlotByName(list, text);
  if (slot == -1) return;
  ClearSlot(list.m_slots[slot]);
  host.FocusFiadList();
}

void RenameFiad(FiadList& list, Host& host, int item) {
  if (item < 0 || item >= static_cast<int>(list.m_items.size())) return;
  const int slot = FindSlotByName(list, list.m_items[item]);
  if (slot == -1) return;

  const std::optional<std::string> newName = AskNewFiadName(list, host, list.m_items[item]);
  if (!newName) return;
  list.m_slots[slot].m_fiad.m_name = *newName;
  list.m_items[item] = *newName;
  host.FiadListChanged();
  host.FocusFiadList();
}

std::optional<std::string> AskNewFiadName(const FiadList& list, Host& host, std::string offered) {
  for (;;) {
    const std::optional<std::string> asked =
        host.AskText("Enter name for FIAD", "Enter new name of FIAD (10 chars max)", offered);
    if (!asked) return std::nullopt;
    const std::string& answer = *asked;
    offered = answer;
    if (static_cast<int>(answer.size()) > kFiadNameLength) continue;
    std::string newName = TrimRight(answer);
    // A cancelled box, and an answer of blanks only, leave the name as it was:
    // a FIAD without a name could not be told from a free slot.
    if (newName.empty()) return std::nullopt;
    if (CountSlotsByName(list, newName) > 0) {
      host.ShowMessage("Tavlin - Warning", "FIAD with that name exists!");
      continue;
    }
    return newName;
  }
}

std::string FiadNameRefusal(const FiadList& list, std::string_view answer,
                            std::string_view current) {
  if (static_cast<int>(answer.size()) > kFiadNameLength) {
    return "at most " + std::to_string(kFiadNameLength) + " characters";
  }
  const std::string name = TrimRight(answer);
  if (name.empty()) return "a name needs a character other than a blank";
  if (name != TrimRight(current) && CountSlotsByName(list, name) > 0) {
    return "a FIAD with that name exists";
  }
  return {};
}

bool SetFiadName(FiadList& list, int item, const std::string& name) {
  if (item < 0 || item >= static_cast<int>(list.m_items.size())) return false;
  const int slot = FindSlotByName(list, list.m_items[static_cast<size_t>(item)]);
  if (slot != -1) list.m_slots[static_cast<size_t>(slot)].m_fiad.m_name = TrimRight(name);
  list.m_items[static_cast<size_t>(item)] = TrimRight(name);
  return true;
}

int RestoreFiad(FiadList& list, int item, Fiad fiad) {
  const int target = TakeFreeSlot(list);
  if (target == -1 || fiad.m_name.empty() || FindSlotByName(list, fiad.m_name) != -1) return -1;
  const int at = std::clamp(item, 0, static_cast<int>(list.m_items.size()));
  list.m_items.insert(list.m_items.begin() + at, TrimRight(fiad.m_name));
  FiadSlot& slot = list.m_slots[static_cast<size_t>(target)];
  slot.m_fiad = std::move(fiad);
  slot.m_used = true;
  return target;
}

}  // namespace tavlin
