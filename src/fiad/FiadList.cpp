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
  for (int i = 1; i <= kFiadCapacity; ++i) {
    if (!list.m_slots[i].m_used) return i;
  }
  return -1;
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

bool IsFull(const FiadList& list) {
  return FirstFreeSlot(list) == -1;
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
  if (slot < 1 || slot > kFiadCapacity) return {};
  const FiadSlot& s = list.m_slots[slot];
  return s.m_used ? TrimRight(s.m_fiad.m_name) : std::string();
}

int FindSlotByName(const FiadList& list, std::string_view name) {
  const std::string wanted = TrimRight(name);
  for (int i = 1; i <= kFiadCapacity; ++i) {
    if (SlotName(list, i) == wanted) return i;
  }
  return -1;
}

int CountSlotsByName(const FiadList& list, std::string_view name) {
  const std::string wanted = TrimRight(name);
  int count = 0;
  for (int i = 1; i <= kFiadCapacity; ++i) {
    if (SlotName(list, i) == wanted) ++count;
  }
  return count;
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
      std::string name = "TAPE" + std::to_string(n);
      if (CountSlotsByName(list, name) == 0) {
        list.m_fiadName = std::move(name);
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

  const int target = FirstFreeSlot(list);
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

  if (FirstFreeSlot(list) == -1 && list.m_holdFullBoxes) {
    list.m_heldBecameFull = true;
  } else if (FirstFreeSlot(list) == -1) {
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

}  // namespace tavlin
