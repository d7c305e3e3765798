#pragma once
// The FIADs in memory: 32 slots, each holding a FIAD value. The list box
// mirrors the stored FIADs, newest first, and is tied to the slots by name
// only.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fiad/Fiad.h"

namespace tavlin {

class ConversionLog;
class Host;
struct TapeState;

inline constexpr int kFiadCapacity = 32;  // slots 1..32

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
  // A slot is used from the store until Delete, whatever its record count: a
  // tape header may announce 0 records, and that FIAD must stay in the list.
  bool m_used = false;
  Fiad m_fiad;
};

struct FiadList {
  // Slots 1..32, numbered as the list has always numbered them; slot 0 holds
  // no FIAD. While m_grows is set, a store into a full list adds a slot.
  std::vector<FiadSlot> m_slots = std::vector<FiadSlot>(kFiadCapacity + 1);
  // A box of tapes stores as many FIADs as its recordings hold; Start's run
  // and a single Recover keep to the 32 slots, and say when the list is full.
  bool m_grows = false;
  std::vector<std::string> m_items;  // the list box's texts, newest first
  std::string m_fiadName;            // the proposed name of the FIAD being stored

  // While a conversion runs, the boxes of a full list are held back (a box
  // in the middle of a run stops it until the user answers); the run says at
  // its end what was not stored.
  bool m_holdFullBoxes = false;
  bool m_heldBecameFull = false;  // the list filled up while boxes were held
};

// The slots the list has (32, or more after stores while it grew).
int SlotCount(const FiadList& list);

// Every slot holds a FIAD, and the list does not grow.
bool IsFull(const FiadList& list);

// The TAPEn name the `skip`+1-th file not stored would have had: the TAPE
// names the list does not hold, counted from TAPE1, so that each file of one
// box has a name of its own.
std::string FreeTapeName(const FiadList& list, int skip);

// Ends a stretch of stores whose full-list boxes were held back (a run, a
// Recover): one box naming every file of `notStored` ("TAPE33: file 5, ...")
// or, when every file was stored but the list filled up, the warning that it
// is now full. The boxes are no longer held afterwards.
void ShowHeldFullListBoxes(FiadList& list, Host& host, const std::vector<std::string>& notStored);

std::string SlotName(const FiadList& list, int slot);
int FindSlotByName(const FiadList& list, std::string_view name);  // -1 when none
int CountSlotsByName(const FiadList& list, std::string_view name);

// A box of tapes names each file after its recording instead of TAPEn, so
// that the files of many tapes can be told apart. The stem is the file name
// without its folder and extension, in capitals, of letters, digits, "-" and
// "_" only ("side a.wav" gives "SIDEA"; "TAPE" when nothing is left).
std::string RecordingStem(std::string_view fileName);
// File `number` (from 1) of a recording with that stem: the stem cut so that
// "-<number>" still fits the ten characters of a FIAD name ("SIDEA-1",
// "LONGTAPE-12").
std::string StemFiadName(std::string_view stem, int number);

// How a converted file is named: TAPE1, TAPE2, ... (or STEM-1, STEM-2, ...
// when a stem is given) or, for a file gathered with Debug, the name the user
// gives (offered: a name the list accepts).
struct ConvertedName {
  bool m_ask = false;
  std::string m_offered;
  // TAPEn: the first free name from TAPE<m_firstNumber> on (a caller that
  // takes the stored files out of the list counts on from the last one).
  int m_firstNumber = 1;
  std::string m_stem = {};  // RecordingStem of the recording; empty: TAPEn
};

// Builds a program FIAD from the tape layer's RecordCount and RecordBuffer,
// names it and stores it. Returns the slot it went into, or -1 when it was not
// stored.
int StoreConvertedFiad(FiadList& list, const TapeState& tape, ConversionLog& log, Host& host,
                       ConvertedName name = {});

// Stores `fiad` under its name, made unique by asking (m_fiadName follows the
// name through the questions). Returns the slot it went into, or -1 when the
// list was full or a name question was cancelled.
int AddFiadToList(FiadList& list, ConversionLog& log, Host& host, Fiad fiad);

// The Delete and Rename buttons, acting on list-box item `item` (0 = top), or
// on nothing when item is -1.
void DeleteFiad(FiadList& list, Host& host, int item);
void RenameFiad(FiadList& list, Host& host, int item);

// Why `answer` cannot be the new name of the FIAD now named `current` ("" when
// it can): the checks of Rename's question, in words ("at most 10
// characters"). The name taken is the answer without its trailing blanks.
std::string FiadNameRefusal(const FiadList& list, std::string_view answer,
                            std::string_view current);

// Renames the FIAD of list-box item `item` (0 = top) to `name`, which
// FiadNameRefusal accepted; false when there is no such item.
bool SetFiadName(FiadList& list, int item, const std::string& name);

// Puts a deleted FIAD back at list-box item `item` (0 = top, clamped to the
// list) in a free slot, as Undo of a Delete does; the slot, or -1 when the
// list is full or another FIAD has taken its name meanwhile.
int RestoreFiad(FiadList& list, int item, Fiad fiad);

// Rename's question: asked, first with `offered`, until the answer has at
// most ten characters and names no FIAD of the list. Nothing when it is
// cancelled or answered with blanks only.
std::optional<std::string> AskNewFiadName(const FiadList& list, Host& host, std::string offered);

}  // namespace tavlin
