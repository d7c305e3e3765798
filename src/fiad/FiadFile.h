#pragma once
// FIAD files on disk: a 128-byte plain or TIFILES header and the data in
// 256-byte sectors.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/Outcome.h"
#include "fiad/FiadList.h"

namespace tavlin {

inline constexpr int kFiadMinLength = 129;    // longer than the header
inline constexpr int kFiadMaxLength = 16383;  // shorter than 16384 bytes

struct FiadReadResult {
  bool m_accepted = false;
  int m_recordCount = 0;
  bool m_tifiles = false;  // taken as a TIFILES file (else a plain header)
};

// The file's leading text as the Open command reads it: up to ten bytes from
// the start, each 7 or 33..126; the first other byte ends it.
std::string LeadText(std::span<const uint8_t> bytes);

// Tests the file's bytes as a TIFILES and then as a plain-header FIAD. When it
// is accepted, the work slot holds the file and list.m_fiadName the proposed
// name; the caller then calls AddWorkSlotToList. `leadText` is the file's
// leading text as the Open command reads it; `fileName` is the opened file's
// name (used to name a TIFILES FIAD that carries no name of its own).
FiadReadResult ReadFiadFile(FiadList& list, std::span<const uint8_t> bytes,
                            std::string_view leadText, std::string_view fileName);

// The bytes a FIAD file of this slot holds, as the header's sector count and
// EOF offset say.
std::string FiadFileBytes(const FiadSlot& slot);

// Writes the FIAD of a used slot to `path`, replacing the file as a whole.
Outcome WriteFiadFile(const FiadSlot& slot, const std::string& path);

}  // namespace tavlin
