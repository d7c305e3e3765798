#pragma once
// A disk file's descriptor record and a FIAD's header hold the same fields:
// this is the one place that copies them from one to the other, dates and
// the extended record length included, so a file taken off a disk and put
// back is the file it was.

#include <cstdint>
#include <span>

#include "fiad/Fiad.h"

namespace tavlin {

// The header a FIAD of `kind` taken off a disk keeps: a plain header is the
// descriptor's first 28 bytes; a TIFILES header gets the fields, the name in
// its name field and the dates in its date fields.
KeptHeader HeaderOfDescriptor(std::span<const uint8_t> descriptor, FiadHeaderKind kind);

// The descriptor's name and fields from `fiad`, and the dates and extended
// record length its kept header carries (0 where it carries none). The data
// chain is the caller's.
void FillDescriptor(const Fiad& fiad, std::span<uint8_t> descriptor);

}  // namespace tavlin
