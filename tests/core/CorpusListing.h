#pragma once
// Corpus files as the program stores and lists them: a FIAD file read as Open
// reads it, a raw program image (*.prg, *.bin) or the record payload of a real
// tape (*.dat) stored as a tape conversion stores it, then listed as Save All
// lists it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/Host.h"
#include "fiad/FiadFile.h"
#include "fiad/FiadHeader.h"
#include "fiad/FiadList.h"
#include "session/Session.h"
#include "viewer/Listing.h"

namespace tavlin::test {

inline const std::filesystem::path kCorpus = TAVLIN_CORPUS_DIR;

inline std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A FIAD file's fields and data, whatever its length (the reader refuses files
// of 16384 bytes or more, such as a long program of Extended BASIC).
inline Fiad FiadOfFile(const std::vector<uint8_t>& bytes) {
  Fiad fiad;
  fiad.m_kind = HeaderKindOf(bytes);
  const bool tifiles = fiad.m_kind == FiadHeaderKind::Tifiles;
  const auto at = [&](int plain, int other) { return bytes[tifiles ? other : plain]; };
  fiad.m_flags = FileFlags(at(PlainHeader::kFlags, TifilesHeader::kFlags));
  fiad.m_recordsPerSector = at(PlainHeader::kRecordsPerSector, TifilesHeader::kRecordsPerSector);
  fiad.m_sectors = at(PlainHeader::kSectors, TifilesHeader::kSectors) << 8 |
                   at(PlainHeader::kSectors + 1, TifilesHeader::kSectors + 1);
  fiad.m_eofOffset = at(PlainHeader::kEofOffset, TifilesHeader::kEofOffset);
  fiad.m_recordLength = at(PlainHeader::kRecordLength, TifilesHeader::kRecordLength);
  fiad.m_data.assign(bytes.begin() + kHeaderBytes, bytes.end());
  return fiad;
}

struct Listed {
  ListingKind m_kind = ListingKind::kNothing;
  std::vector<std::string> m_lines;
  std::string m_text;  // ListingText: what Save All and tavlin-cli list write
};

// Stores the file as the program does and lists it; nothing when the FIAD
// reader refuses it.
inline std::optional<Listed> ListCorpusFile(const std::filesystem::path& path) {
  const std::string content = ReadAll(path);
  const std::vector<uint8_t> bytes(content.begin(), content.end());
  std::unique_ptr<Session> session = CreateSession();
  Host quiet;
  const std::string extension = path.extension().string();
  int slot = -1;
  const bool tifiles = content.rfind("\x07TIFILES", 0) == 0;
  if (!tifiles && (extension == ".prg" || extension == ".bin" || extension == ".dat")) {
    // A program image as the tape carries it: 64-byte records.
    const int records = static_cast<int>((bytes.size() + 63) / 64);
    session->m_tape.m_block.m_recordCount = static_cast<int16_t>(records);
    std::copy(bytes.begin(), bytes.end(), session->m_tape.m_recordBuffer.begin() + 1);
    StoreConvertedFiad(session->m_fiads, session->m_tape, session->m_log, quiet,
                       ConvertedNameOf(*session));
    slot = FindSlotByName(session->m_fiads, "TAPE1");
  } else {
    FiadRead read = ReadFiad(bytes, path.filename().string());
    if (!read.m_fiad) return std::nullopt;
    slot = AddFiadToList(session->m_fiads, session->m_log, quiet, std::move(*read.m_fiad));
  }
  EXPECT_GE(slot, 1) << path;
  Listed listed;
  session->m_listing.m_textOnlyMode = true;
  listed.m_kind = ShowBasicListing(session->m_listing, session->m_fiads,
                                   ListingWorkBuffer(session->m_tape), slot);
  const ListingState& listing = session->m_listing;
  listed.m_lines.assign(listing.m_lines.begin() + 1,
                        listing.m_lines.begin() + 1 + listing.m_lineCount);
  listed.m_text = listing.m_text;
  return listed;
}

}  // namespace tavlin::test
