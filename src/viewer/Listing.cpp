// The TI-BASIC listing. The program image in the FIAD's data starts with four
// words (a check word, the end of the line number table, its start, the top of
// memory); then comes memory from the table's start upward: the line number
// table, one 4-byte entry (line number, address of the first token) per line,
// highest line number first, and the program lines, each a length byte and its
// tokens.

#include "viewer/Listing.h"

#include <algorithm>
#include <cstdio>

#include "basic/ProgramFiad.h"
#include "fiad/FiadFile.h"
#include "fiad/FiadList.h"
#include "tape/TapeLayout.h"
#include "viewer/HexDump.h"

namespace tavlin {

namespace {

// The work-buffer position of the byte just before the first data byte: data
// offset k sits at position kDataBase + 1 + k.
constexpr int kDataBase = kHeaderBytes;
// Memory at the table's start (A2) sits at position 137, after the 8-byte
// program header: address M is at position M - A2 + 137.
constexpr int kMemoryBase = 136;
// The walk's table position may not start beyond this, nor a line's length
// byte lie beyond kLastLinePosition.
constexpr int kLastTablePosition = 4000;
constexpr int kLastLinePosition = 16384;

int ByteAt(std::span<const int16_t> buffer, int position) {
  if (position < 0 || position >= static_cast<int>(buffer.size())) return 0;
  return buffer[static_cast<size_t>(position)] & 0xFF;
}

int WordAt(std::span<const int16_t> buffer, int position) {
  return ByteAt(buffer, position) * 256 + ByteAt(buffer, position + 1);
}

std::string Hex4(int word) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", word & 0xFFFF);
  return text;
}

std::string Padded3(int number) {
  char text[16];
  std::snprintf(text, sizeof text, "%03d", number);
  return text;
}

int CeilDiv64(int value) {
  return (value + 63) / 64;
}

void ClearWorkBuffer(std::span<int16_t> work, int first) {
  std::fill(work.begin() + first, work.begin() + kWorkBufferEnd + 1, int16_t{0});
}

// The FIAD is no program: its dump becomes the listing.
void ShowNonProgram(ListingState& listing, std::span<const int16_t> buffer) {
  listing.m_text = kNonProgramTitle;
  ShowHexDump(listing, buffer);
  listing.m_kind = ListingKind::kDump;
}

void BuildHeader(ListingState& listing, const Fiad& fiad, std::span<const int16_t> buffer) {
  // The label is the first ten header bytes (header byte k sits at work-buffer
  // position k + 1), or "TIFILES" for a TIFILES header.
  std::string label;
  for (int k = 0; k < kFiadNameLength; ++k) {
    const int byte = ByteAt(buffer, 1 + PlainHeader::kName + k);
    if (byte != 0) label.push_back(static_cast<char>(byte));
  }
  if (fiad.m_kind == FiadHeaderKind::Tifiles) label = TifilesHeader::kTextValue;
  const int sectors = fiad.m_sectors;
  listing.m_header = "FIAD Label: " + label + "\r\n" +  //
                     "First Line Address: " + Hex4(WordAt(buffer, kDataBase + 3)) + " Hex\r\n" +
                     "Start File Address: " + Hex4(WordAt(buffer, kDataBase + 5)) + " Hex\r\n" +
                     "End Address: " + Hex4(WordAt(buffer, kDataBase + 7)) + " Hex\r\n" +
                     std::to_string(sectors) + " Records " + std::to_string(sectors * 256) +
                     " Bytes";
}

// Walks the line number table from the entry that ends at A1 down to the
// table's start. False when a line lies outside the image.
bool ListProgram(ListingState& listing, std::span<const int16_t> buffer, int a1, int t) {
  for (int q = t; q >= kMemoryBase; q -= 4) {
    if (listing.m_lineCount >= kListingLines) break;  // t <= 4000 keeps this out of reach
    const int n = ++listing.m_lineCount;
    std::string& line = listing.m_lines[static_cast<size_t>(n)];
    if (listing.m_showRecords) line += "<" + std::to_string(CeilDiv64(q - 2)) + "> ";
    line += std::to_string(WordAt(buffer, q - 2)) + " ";
    // The pointer addresses the first token; the length byte sits just before it.
    const int pointer = WordAt(buffer, q);
    const int p = static_cast<int16_t>(static_cast<uint16_t>(pointer - a1 + t));
    if (p < 0 || p > kLastLinePosition) return false;
    const int length = ByteAt(buffer, p);
    if (listing.m_showRecords) line += "<" + Padded3(CeilDiv64(p + 1)) + "> ";
    for (int i = 1; i <= length; ++i) i = DecodeToken(listing, buffer, p, i, length, line);
  }
  return true;
}

enum class RecordsListed { kNotRecords, kListed, kBroken };

// A FIAD of long or MERGE records: its lines from the records.
RecordsListed ListRecords(ListingState& listing, const Fiad& fiad) {
  const std::optional<ProgramForm> form = DeclaredProgramForm(fiad);
  if (!form || *form == ProgramForm::kImage) return RecordsListed::kNotRecords;
  const ReadProgram program = ReadProgramFiad(fiad);
  if (!program.m_outcome) return RecordsListed::kBroken;
  for (const ProgramLine& line : program.m_lines) {
    if (listing.m_lineCount >= kListingLines) break;
    std::string& text = listing.m_lines[static_cast<size_t>(++listing.m_lineCount)];
    text = std::to_string(line.m_number) + " " + ListedLineText(line.m_tokens, listing.m_onPending);
  }
  const std::string records = listing.m_header.substr(listing.m_header.rfind("\r\n") + 2);
  const std::string label = listing.m_header.substr(0, listing.m_header.find("\r\n") + 2);
  if (*form == ProgramForm::kLong) {
    listing.m_header = label + "First Line Address: " + Hex4(program.m_table.m_end) + " Hex\r\n" +
                       "Start File Address: " + Hex4(program.m_table.m_start) + " Hex\r\n" +
                       "End Address: " + Hex4(program.m_top) + " Hex\r\n" + records;
    listing.m_note = kLongFormNote;
    if (program.m_protected) listing.m_note += "\r\n" + std::string(kProtectedNote);
  } else {
    listing.m_header = label + std::to_string(program.m_lines.size()) + " lines\r\n" + records;
    listing.m_note = kMergeFormNote;
  }
  return RecordsListed::kListed;
}

// The check word of a program image says it is protected.
bool IsProtectedImage(std::span<const int16_t> buffer) {
  const int check = WordAt(buffer, kDataBase + 1);
  const int tableXor = WordAt(buffer, kDataBase + 3) ^ WordAt(buffer, kDataBase + 5);
  return tableXor != 0 && tableXor != 0x8000 && check == ((0x10000 - tableXor) & 0xFFFF);
}

}  // namespace

int ListingByteCount(const Fiad& fiad) {
  const int64_t bytes = kHeaderBytes + int64_t{fiad.m_sectors} * kSectorBytes;
  return static_cast<int>(std::min<int64_t>(bytes, std::min(kWorkBufferEnd, kDumpMaxBytes)));
}

int DecodeToken(ListingState& listing, std::span<const int16_t> buffer, int p, int i, int length,
                std::string& line) {
  return ListToken(listing.m_tokenTexts, buffer, p, i, length, listing.m_onPending, line);
}

ListingKind ShowBasicListing(ListingState& listing, const FiadList& list, std::span<int16_t> work,
                             int slot) {
  listing.m_header.clear();
  listing.m_note.clear();
  for (std::string& line : listing.m_lines) line.clear();
  listing.m_lineCount = 0;
  listing.m_byteCount = 0;
  listing.m_onPending = false;
  listing.m_text.clear();
  listing.m_kind = ListingKind::kNothing;
  ClearWorkBuffer(work, 1);

  if (slot < 1 || slot > kFiadCapacity || !list.m_slots[static_cast<size_t>(slot)].m_used) {
    if (listing.m_textOnlyMode) FinishListing(listing, work);
    return ListingKind::kNothing;
  }
  const Fiad& fiad = list.m_slots[static_cast<size_t>(slot)].m_fiad;
  const std::span<const int16_t> buffer(work.data(), kWorkBufferEnd + 1);

  // The FIAD file as Save As writes it: the header, then every sector.
  listing.m_byteCount = ListingByteCount(fiad);
  const std::vector<uint8_t> file = FiadFileBytes(fiad);
  for (int k = 1; k <= listing.m_byteCount; ++k) {
    work[static_cast<size_t>(k)] = file[static_cast<size_t>(k - 1)];
  }
  LoadTokenTexts(listing.m_tokenTexts);
  BuildHeader(listing, fiad, buffer);

  const int a1 = WordAt(buffer, kDataBase + 3);
  const int a2 = WordAt(buffer, kDataBase + 5);
  const int t = a1 - a2 + kMemoryBase;  // the position of the byte at address A1 - 1
  const RecordsListed records = ListRecords(listing, fiad);
  bool isProgram = records == RecordsListed::kListed;
  if (records == RecordsListed::kNotRecords) {
    isProgram = t >= 1 && t <= kLastTablePosition;
    if (isProgram) isProgram = ListProgram(listing, buffer, a1, t);
    if (isProgram && IsProtectedImage(buffer)) listing.m_note = kProtectedNote;
  }
  if (!isProgram) listing.m_note.clear();
  // The note comes first, where the box shows it without scrolling.
  if (!listing.m_note.empty()) listing.m_header = listing.m_note + "\r\n" + listing.m_header;
  if (isProgram) {
    listing.m_kind = ListingKind::kProgram;
  } else {
    // The lines built so far are dropped: the dump replaces them all.
    ShowNonProgram(listing, buffer);
  }
  BuildListingText(listing);
  if (listing.m_textOnlyMode) FinishListing(listing, work);
  return listing.m_kind;
}

void ShowRawData(ListingState& listing, std::span<const int16_t> work) {
  listing.m_text = kRawDataTitle;
  ShowHexDump(listing, std::span<const int16_t>(work.data(), kWorkBufferEnd + 1));
  BuildListingText(listing);
}

void BuildListingText(ListingState& listing) {
  std::string text;
  for (int n = 1; n <= listing.m_lineCount; ++n) {
    text += listing.m_lines[static_cast<size_t>(n)];
    text += "\r\n";
  }
  listing.m_text = std::move(text);
}

void FinishListing(ListingState& listing, std::span<int16_t> work) {
  ClearWorkBuffer(work, 0);
  listing.m_textOnlyMode = false;
}

}  // namespace tavlin
