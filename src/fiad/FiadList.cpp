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

constexpr int kLastEntry = kSlotEntries - 1;  // 17000

// Entries 1..10 of a plain header: the name, one character per byte, padded
// with spaces to ten.
void WriteHeaderName(FiadSlot& slot, std::string_view name) {
  for (int i = 0; i < kFiadNameLength; ++i) {
    const int16_t code =
        i < static_cast<int>(name.size()) ? static_cast<uint8_t>(name[i]) : int16_t{32};
    SetHeaderByte(slot, PlainHeader::kName + i, code);
  }
}

// The name as the header's first ten bytes spell it; an entry of 0 adds nothing.
std::string HeaderName(const FiadSlot& slot) {
  std::string name;
  for (int i = 0; i < kFiadNameLength; ++i) {
    const int16_t code = slot.m_entries[kSlotFirstByte + PlainHeader::kName + i];
    if (code != 0) name.push_back(static_cast<char>(code));
  }
  return TrimRight(name);
}

// Gives a slot its name. A plain header carries the name in its first ten
// bytes, rewritten only when they spell another name; a TIFILES header must
// stay byte for byte as it was read, so such a FIAD's name lives beside it.
void NameSlot(FiadSlot& slot, std::string_view name) {
  slot.m_name = TrimRight(name);
  if (!IsTifilesHeader(slot) && HeaderName(slot) != slot.m_name) {
    WriteHeaderName(slot, slot.m_name);
  }
}

void ClearSlot(FiadSlot& slot) {
  slot.m_entries.fill(0);
  slot.m_used = false;
  slot.m_name.clear();
  slot.m_plainHeader = false;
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
int StoreCancelled(FiadList& list, ConversionLog& log, Host& host) {
  ClearSlot(list.m_slots[0]);
  log.Append(kFiadNotStored);
  log.Show(host);
  return -1;
}

}  // namespace

bool IsTifilesHeader(const FiadSlot& slot) {
  if (slot.m_plainHeader) return false;
  // Entries, not bytes: an entry outside 0..255 never spells the text.
  for (size_t i = 0; i < TifilesHeader::kTextValue.size(); ++i) {
    if (slot.m_entries[kSlotFirstByte + TifilesHeader::kText + i] !=
        static_cast<uint8_t>(TifilesHeader::kTextValue[i])) {
      return false;
    }
  }
  return true;
}

std::string FiadListFullText(std::string_view notStored) {
  std::string text(kFiadListFullLead);
  text += notStored;
  text += kFiadListFullAdvice;
  return text;
}

bool IsFull(const FiadList& list) {
  return FirstFreeSlot(list) == -1;
}

std::string TrimRight(std::string_view text) {
  const size_t end = text.find_last_not_of(' ');
  if (end == std::string_view::npos) return {};
  return std::string(text.substr(0, end + 1));
}

std::string SlotName(const FiadList& list, int slot) {
  if (slot < 0 || slot > kFiadCapacity) return {};
  const FiadSlot& s = list.m_slots[slot];
  if (slot > 0 && !s.m_used) return {};
  if (IsTifilesHeader(s)) return TrimRight(s.m_name);
  return HeaderName(s);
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
      if (!answer) return StoreCancelled(list, log, host);
      if (!answer->empty() && static_cast<int>(answer->size()) <= kFiadNameLength) {
        list.m_fiadName = std::move(*answer);
        break;
      }
    }
  } else {
    for (int n = 1;; ++n) {
      std::string name = "TAPE" + std::to_string(n);
      if (CountSlotsByName(list, name) == 0) {
        list.m_fiadName = std::move(name);
        break;
      }
    }
  }

  // A plain header: the name, program file type, the sector count and the
  // bytes used in the last sector.
  FiadSlot& work = list.m_slots[0];
  ClearSlot(work);
  work.m_plainHeader = true;
  const int dataBytes = recordCount * kRecordBytes;
  const int sectors = (dataBytes + kSectorBytes - 1) / kSectorBytes;
  WriteHeaderName(work, list.m_fiadName);
  SetHeaderByte(work, PlainHeader::kFileType, PlainHeader::kProgramFile);
  SetHeaderByte(work, PlainHeader::kSectors + 1, sectors);
  SetHeaderByte(work, PlainHeader::kEofOffset, dataBytes % kSectorBytes);
  // Every sector in full: the end of the last one is what the record buffer
  // holds after the file's data, zeros after a conversion. A tape of 255
  // records fills 64 sectors, and every byte of them is kept.
  const auto& records = tape.m_recordBuffer;
  for (int i = 1; i <= sectors * kSectorBytes; ++i) {
    work.m_entries[kSlotFirstData - 1 + i] = static_cast<int16_t>(records[i] & 0xFF);
  }

  return AddWorkSlotToList(list, log, host, recordCount);
}

int AddWorkSlotToList(FiadList& list, ConversionLog& log, Host& host, int recordCount) {
  FiadSlot& work = list.m_slots[0];

  std::string candidate = list.m_fiadName;
  while (FindSlotByName(list, candidate) != -1) {
    host.ShowMessage("Tavlin - Warning", "FIAD with that name exists!");
    const std::optional<std::string> answer = AskStoreName(host, candidate);
    if (!answer) return StoreCancelled(list, log, host);
    candidate = TrimRight(*answer);
  }
  candidate = TrimRight(candidate);
  list.m_fiadName = candidate;
  // The list box shows the candidate, so the slot must answer to it: a plain
  // header's name field is made to say it (a file whose name field holds a
  // blank or a control byte inside the name proposes only the part before it).
  NameSlot(work, candidate);

  host.FocusFiadList();

  const int target = FirstFreeSlot(list);
  if (target == -1) {
    if (!list.m_holdFullBoxes) {
      host.ShowMessage(std::string(kFiadListFullTitle), FiadListFullText());
    }
    return -1;
  }

  FiadSlot& slot = list.m_slots[target];
  for (int i = 1; i <= kLastEntry; ++i) {
    slot.m_entries[i] = work.m_entries[i];
    work.m_entries[i] = 0;
  }
  // A damaged header can give a negative count; a FIAD of 0 records is still
  // a stored FIAD.
  slot.m_entries[kSlotRecordCount] = static_cast<int16_t>(std::clamp(recordCount, 0, 32767));
  slot.m_used = true;
  slot.m_name = work.m_name;
  slot.m_plainHeader = work.m_plainHeader;
  work.m_name.clear();
  work.m_plainHeader = false;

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

  std::string offered = list.m_items[item];
  std::string newName;
  for (;;) {
    const std::optional<std::string> asked =
        host.AskText("Enter name for FIAD", "Enter new name of FIAD (10 chars max)", offered);
    if (!asked) return;
    const std::string& answer = *asked;
    offered = answer;
    if (static_cast<int>(answer.size()) > kFiadNameLength) continue;
    newName = TrimRight(answer);
    // A cancelled box, and an answer of blanks only, leave the name as it was:
    // a FIAD without a name could not be told from a free slot.
    if (newName.empty()) return;
    if (CountSlotsByName(list, newName) > 0) {
      host.ShowMessage("Tavlin - Warning", "FIAD with that name exists!");
      continue;
    }
    break;
  }

  NameSlot(list.m_slots[slot], newName);
  list.m_items[item] = newName;
  host.FiadListChanged();
  host.FocusFiadList();
}

}  // namespace tavlin
