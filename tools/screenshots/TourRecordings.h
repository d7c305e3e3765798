#pragma once
// The recordings the screenshot tour opens: a TI BASIC program saved to
// cassette, once clean and once worn (a dropout through both copies of one
// record), each with a little silence before and after the tape.

#include <string>

#include "core/Outcome.h"
#include "fiad/FiadList.h"

namespace tavlin::shots {

// The program on both tapes, as a converted FIAD named "CATALOGUE".
FiadSlot CatalogueProgram();

// The record that the worn tape loses in both copies.
inline constexpr int kWornRecord = 3;

// Writes the recording of `slot` to `path`; with `worn`, record kWornRecord
// falls silent for a hundred bit cells in the middle of both its copies.
Outcome WriteRecording(const FiadSlot& slot, const std::string& path, bool worn);

}  // namespace tavlin::shots
