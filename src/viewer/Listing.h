#pragma once
// The TI-BASIC listing: turns the tokenised program image held in a FIAD into
// program text, line by line, with the keyword texts of TokenTable. A FIAD that
// is not a usable program image is shown as the hex and character dump instead.
//
// The listing's work buffer is the tape layer's ByteStream (ListingWorkBuffer):
// byte k of the FIAD sits at position k + 1. A listing leaves the buffer filled
// for the Listing window (its Raw Data button dumps it); FinishListing clears
// it again. Every function below takes the buffer (positions 0..32500 at least).

#include <span>
#include <string>
#include <string_view>

#include "viewer/ListingState.h"

namespace tavlin {

struct FiadList;
struct FiadSlot;

inline constexpr int kWorkBufferEnd = 32500;  // positions 0..32500 are the work buffer
inline constexpr std::string_view kNonProgramTitle = "Non TI-BASIC or corrupt file.";
inline constexpr std::string_view kRawDataTitle = "Raw Data";

// Fills the token texts from TokenTable; later entries win.
void LoadTokenTexts(std::array<std::string_view, kTokenCount>& texts);

// The number of FIAD bytes a listing copies: 64 x records + 384 - EOF offset
// (0 counting as 256), that is the header and the data up to the end of the
// last sector. A TIFILES header carries part of its name where a plain header
// keeps the EOF offset, so for it the data end at the last whole record.
int ListingByteCount(const FiadSlot& slot);

// Lists the FIAD in `slot` (1..32) of `list` into `listing`: the lines, the
// ListingText and the header box's five lines. Returns what it listed; a free
// or unknown slot lists nothing. In TextOnlyMode (Save All, the command-line
// tool) the work buffer is cleared at the end and TextOnlyMode turned off;
// otherwise the buffer keeps the FIAD for the Listing window until
// FinishListing.
ListingKind ShowBasicListing(ListingState& listing, const FiadList& list,
                             std::span<int16_t> work, int slot);

// Renders the byte at index `i` (1..length) of the program line whose length
// byte sits at work-buffer position `p`, appending to `line`. Strings and line
// numbers consume the bytes after the token; the result is the index of the
// last byte used.
int DecodeToken(ListingState& listing, std::span<const int16_t> workBuffer, int p, int i,
                int length, std::string& line);

// The Raw Data button: the dump of the work buffer under the title "Raw Data"
// replaces the listing.
void ShowRawData(ListingState& listing, std::span<const int16_t> work);

// ListingText from lines 1..m_lineCount, each ended by CR LF.
void BuildListingText(ListingState& listing);

// The end of a listing: work-buffer positions 0..32500 become 0 and
// TextOnlyMode is turned off.
void FinishListing(ListingState& listing, std::span<int16_t> work);

}  // namespace tavlin
