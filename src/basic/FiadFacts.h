#pragma once
// What the FIAD table says about a FIAD beside its name: the kind of program
// (TI BASIC, Extended BASIC, protected) or the file type a catalogue shows,
// its size in bytes and its records.

#include <string>

#include "fiad/Fiad.h"

namespace tavlin {

// "TI BASIC", "Extended BASIC", "Extended BASIC, protected", "Extended BASIC
// long format", "Extended BASIC MERGE", or, for a file that holds no BASIC
// program, its catalogue type ("PROGRAM", "DIS/FIX 80", "INT/VAR 254
// protected", ...). A program is Extended BASIC when it uses a token only
// Extended BASIC knows, or is of a form or protection only it writes.
std::string FiadKindText(const Fiad& fiad);

// The bytes the header counts: its sectors up to the EOF offset.
int FiadByteCount(const Fiad& fiad);

// The records: the 64-byte tape records of a PROGRAM file, the records a
// data file holds (its level-3 count for FIXED records, the records read from
// its sectors for VARIABLE ones).
int FiadRecordCount(const Fiad& fiad);

}  // namespace tavlin
