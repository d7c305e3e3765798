#pragma once
// The recordings the screenshot tour opens: a TI BASIC program saved to
// cassette, once clean and once worn (a dropout through both copies of one
// record), each with a little silence before and after the tape.

#include <string>

#include "core/Outcome.h"
#include "fiad/Fiad.h"

namespace tavlin::shots {

// A small program of the kind people kept on tape, as typed: long enough for
// a listing that scrolls and for a recording of several records.
extern const char kCatalogueText[];

// The program on both tapes, as a program FIAD named "CATALOGUE".
Fiad CatalogueProgram();

// The record that the worn tape loses in both copies.
inline constexpr int kWornRecord = 3;

// Writes the recording of `fiad` to `path`; with `worn`, record kWornRecord
// falls silent for a hundred bit cells in the middle of both its copies.
Outcome WriteRecording(const Fiad& fiad, const std::string& path, bool worn);

}  // namespace tavlin::shots
