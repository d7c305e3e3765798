#pragma once
// The TI-BASIC listing: turns the tokenised program image held in a FIAD into
// program text, line by line, with the keyword texts of TokenTable. A FIAD that
// is not a usable program image is shown as the hex and character dump instead.
// An INT/VAR 254 FIAD (Extended BASIC's long format) and a DIS/VAR 163 FIAD (the
// MERGE format) are listed from their records, with the same texts.
//
// The listing's work buffer is the tape layer's ByteStream (ListingWorkBuffer):
// byte k of the FIAD sits at position k + 1. A listing leaves the buffer filled
// for the Listing window (its Raw Data button dumps it); FinishListing clears
// it again. Every function below takes the buffer (positions 0..32500 at least).

#include <span>
#include <string>
#include <string_view>

#include "basic/ListedLine.h"
#include "viewer/ListingState.h"

namespace tavlin {

struct Fiad;
struct FiadList;

inline constexpr int kWorkBufferEnd = 32500;  // positions 0..32500 are the work buffer
inline constexpr std::string_view kNonProgramTitle = "Non TI-BASIC or corrupt file.";
inline constexpr std::string_view kRawDataTitle = "Raw Data";
inline constexpr std::string_view kProtectedNote = "Protected: the TI will not list or save it.";
inline constexpr std::string_view kLongFormNote = "Extended BASIC long format (INT/VAR 254).";
inline constexpr std::string_view kMergeFormNote = "MERGE format (DIS/VAR 163).";

// The number of FIAD bytes a listing copies: the FIAD file as Save As writes
// it, the header and every sector the header counts (as much as a dump shows
// in full).
int ListingByteCount(const Fiad& fiad);

// Lists the FIAD in `slot` (1..32) of `list` into `listing`: the lines, the
// ListingText and the header box's five lines. Returns what it listed; a free
// or unknown slot lists nothing. In TextOnlyMode (Save All, the command-line
// tool) the work buffer is cleared at the end and TextOnlyMode turned off;
// otherwise the buffer keeps the FIAD for the Listing window until
// FinishListing.
ListingKind ShowBasicListing(ListingState& listing, const FiadList& list, std::span<int16_t> work,
                             int slot);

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
