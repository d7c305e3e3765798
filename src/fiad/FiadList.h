#pragma once
// The FIADs in memory: 32 slots and a work slot in which a FIAD is assembled
// before it is stored. The list box mirrors the stored FIADs, newest first, and
// is tied to the slots by name only.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fiad/FiadHeader.h"

namespace tavlin {

class ConversionLog;
class Host;
struct TapeState;

inline constexpr int kFiadCapacity = 32;    // slots 1..32; slot 0 is the work slot
inline constexpr int kSlotEntries = 17001;  // entries 0..17000
// Entry 0 holds the record count; file byte i sits in entry i + 1: the header
// in entries 1..128, the data from entry 129 on.
inline constexpr int kSlotRecordCount = 0;
inline constexpr int kSlotFirstByte = 1;
inline constexpr int kSlotFirstData = kSlotFirstByte + kHeaderBytes;

// The box of a store into a full list: its first line and its advice frame
// what was not stored (the one FIAD, or the files a run could not store).
inline constexpr std::string_view kFiadListFullTitle = "Tavlin - Error";
inline constexpr std::string_view kFiadListFullLead = "Cannot store FIAD, FIAD list full!\r\n\r\n";
inline constexpr std::string_view kFiadListFullAdvice =
    "To create space delete a FIAD and reload / reconvert.\r\n";
inline constexpr std::string_view kFiadListFullThisFiad =
    "The FIAD list is full and this FIAD cannot be stored.\r\n";
std::string FiadListFullText(std::string_view notStored = kFiadListFullThisFiad);

inline constexpr std::string_view kFiadListNowFullTitle = "Tavlin - Warning";
inline constexpr std::string_view kFiadListNowFullText =
    "Warning!\r\n\r\n"
    "FIAD List is now full. The next FIAD opened\r\n"
    "or converted will not be able to be stored.\r\n"
    "To create space, delete a FIAD.";

// What the log says when the user cancels a name question of a store.
inline constexpr std::string_view kFiadNotStored = "\r\nFIAD not stored.\r\n";

struct FiadSlot {
  // 0: record count; 1..128: the header (entry i holds header byte i - 1);
  // 129 onward: the data. Every entry holds 0..255.
  std::array<int16_t, kSlotEntries> m_entries{};
  // A slot is used from the store until Delete, whatever its record count: a
  // tape header may announce 0 records, and that FIAD must stay in the list.
  bool m_used = false;
  // The name of a FIAD whose header is a TIFILES header. Its first ten header
  // bytes are not a name and must stay as they are, so the name is kept here.
  std::string m_name;
  // Set when the FIAD came in with a plain header (a conversion, or a file
  // read as plain): a name such as "XTIFILES" then does not make it a TIFILES
  // FIAD. When clear, the header bytes tell the kind.
  bool m_plainHeader = false;
};

struct FiadList {
  std::array<FiadSlot, kFiadCapacity + 1> m_slots{};
  std::vector<std::string> m_items;  // the list box's texts, newest first
  std::string m_fiadName;            // the proposed name of the FIAD being stored

  // While a conversion runs, the boxes of a full list are held back (a box
  // in the middle of a run stops it until the user answers); the run says at
  // its end what was not stored.
  bool m_holdFullBoxes = false;
  bool m_heldBecameFull = false;  // the list filled up while boxes were held
};

// The slot's header, read in place.
inline FiadHeaderView<int16_t> HeaderOf(const FiadSlot& slot) {
  return FiadHeaderView(slot.m_entries.data() + kSlotFirstByte);
}
inline void SetHeaderByte(FiadSlot& slot, int offset, int value) {
  slot.m_entries[kSlotFirstByte + offset] = static_cast<int16_t>(value);
}

// True when header bytes 1..7 read "TIFILES" and the FIAD did not come in
// with a plain header.
bool IsTifilesHeader(const FiadSlot& slot);

// Every slot holds a FIAD.
bool IsFull(const FiadList& list);

std::string TrimRight(std::string_view text);
std::string SlotName(const FiadList& list, int slot);
int FindSlotByName(const FiadList& list, std::string_view name);  // -1 when none
int CountSlotsByName(const FiadList& list, std::string_view name);

// How a converted file is named: TAPE1, TAPE2, ... or, for a file gathered
// with Debug, the name the user gives (offered: a name the list accepts).
struct ConvertedName {
  bool m_ask = false;
  std::string m_offered;
};

// Builds a FIAD with a plain header from the tape layer's RecordCount and
// RecordBuffer, names it and stores it.
// Returns the slot it went into, or -1 when it was not stored.
int StoreConvertedFiad(FiadList& list, const TapeState& tape, ConversionLog& log, Host& host,
                       ConvertedName name = {});

// Stores the work slot under m_fiadName with `recordCount` records. Returns the
// slot it went into, or -1 when the list was full or a name question was
// cancelled.
int AddWorkSlotToList(FiadList& list, ConversionLog& log, Host& host, int recordCount);

// The Delete and Rename buttons, acting on list-box item `item` (0 = top), or
// on nothing when item is -1.
void DeleteFiad(FiadList& list, Host& host, int item);
void RenameFiad(FiadList& list, Host& host, int item);

}  // namespace tavlin
