// The TI-BASIC listing. The program image in the FIAD's data starts with four
// words (a check word, the end of the line number table, its start, the top of
// memory); then comes memory from the table's start upward: the line number
// table, one 4-byte entry (line number, address of the first token) per line,
// highest line number first, and the program lines, each a length byte and its
// tokens.

#include "viewer/Listing.h"

#include <algorithm>
#include <cstdio>

#include "fiad/FiadList.h"
#include "tape/TapeLayout.h"
#include "tape/ParseNumber.h"
#include "viewer/HexDump.h"
#include "viewer/TokenTable.h"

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

constexpr int kQuotedString = 199;
constexpr int kUnquotedString = 200;
constexpr int kLineNumber = 201;
constexpr int kGoto = 134;
constexpr int kGosub = 135;
constexpr int kOn = 155;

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

// Appends the `count` string bytes that follow position `from`; a 0 byte adds
// nothing.
void AppendStringBytes(std::span<const int16_t> buffer, int from, int count, std::string& line) {
  for (int k = 1; k <= count; ++k) {
    const int byte = ByteAt(buffer, from + k);
    if (byte != 0) line.push_back(static_cast<char>(byte));
  }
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

void BuildHeader(ListingState& listing, const FiadSlot& fiad, std::span<const int16_t> buffer) {
  // The label is the first ten header bytes, then the sector count's low
  // byte. The header's byte k sits at work-buffer position k + 1.
  const FiadHeaderView header(buffer.data() + 1);
  const bool tifiles = IsTifilesHeader(fiad);
  std::string label;
  for (int k = 0; k < kFiadNameLength; ++k) {
    const int byte = header.At(PlainHeader::kName + k);
    if (byte != 0) label.push_back(static_cast<char>(byte));
  }
  if (tifiles) label = TifilesHeader::kTextValue;
  const int sectors = header.SectorsLowByte(tifiles);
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

}  // namespace

void LoadTokenTexts(std::array<std::string_view, kTokenCount>& texts) {
  texts.fill({});
  for (const TokenPair& pair : kTokenTable) {
    if (pair.m_number == "-1") break;
    const int32_t number = ParseNumber(pair.m_number);
    if (number >= 0 && number < kTokenCount) texts[static_cast<size_t>(number)] = pair.m_text;
  }
}

int ListingByteCount(const FiadSlot& slot) {
  const int records = std::clamp<int>(slot.m_entries[kSlotRecordCount], 0, kMaxTapeRecords);
  int eofOffset = HeaderOf(slot).EofOffset(false);
  if (eofOffset == 0 || IsTifilesHeader(slot)) eofOffset = 256;
  return std::clamp(64 * records + 384 - eofOffset, 0, kSlotEntries - 1);
}

int DecodeToken(ListingState& listing, std::span<const int16_t> buffer, int p, int i, int length,
                std::string& line) {
  const int byte = ByteAt(buffer, p + i);
  if (byte == 0 && i == length) return i;  // the line's end mark
  if (byte == kQuotedString || byte == kUnquotedString) {
    const int count = ByteAt(buffer, p + i + 1);
    if (byte == kQuotedString) line.push_back('"');
    AppendStringBytes(buffer, p + i + 1, count, line);
    if (byte == kQuotedString) line.push_back('"');
    return i + 1 + count;
  }
  if (byte == kLineNumber) {
    line += std::to_string(WordAt(buffer, p + i + 1));
    listing.m_onPending = false;
    return i + 2;
  }
  if (byte >= 32 && byte <= 126) {
    line.push_back(static_cast<char>(byte));
    return i;
  }
  const std::string_view text = listing.m_tokenTexts[static_cast<size_t>(byte)];
  if (text.empty()) {
    line += " !(" + std::to_string(byte) + ")! ";
    return i;
  }
  // "ON X GOTO": the keyword after ON's expression gets a space of its own.
  if (listing.m_onPending && (byte == kGoto || byte == kGosub)) {
    line.push_back(' ');
    listing.m_onPending = false;
  }
  line += text;
  if (byte == kOn) listing.m_onPending = true;
  return i;
}

ListingKind ShowBasicListing(ListingState& listing, const FiadList& list,
                             std::span<int16_t> work, int slot) {
  listing.m_header.clear();
  for (std::string& line : listing.m_lines) line.clear();
  listing.m_lineCount = 0;
  listing.m_byteCount = 0;
  listing.m_onPending = false;
  listing.m_text.clear();
  listing.m_kind = ListingKind::kNothing;
  ClearWorkBuffer(work, 1);

  if (slot < 1 || slot > kFiadCapacity ||
      !list.m_slots[static_cast<size_t>(slot)].m_used) {
    if (listing.m_textOnlyMode) FinishListing(listing, work);
    return ListingKind::kNothing;
  }
  const FiadSlot& fiad = list.m_slots[static_cast<size_t>(slot)];
  const std::span<const int16_t> buffer(work.data(), kWorkBufferEnd + 1);

  listing.m_byteCount = ListingByteCount(fiad);
  for (int k = 1; k <= listing.m_byteCount; ++k) {
    work[static_cast<size_t>(k)] =
        static_cast<int16_t>(fiad.m_entries[static_cast<size_t>(k)] & 0xFF);
  }
  LoadTokenTexts(listing.m_tokenTexts);
  BuildHeader(listing, fiad, buffer);

  const int a1 = WordAt(buffer, kDataBase + 3);
  const int a2 = WordAt(buffer, kDataBase + 5);
  const int t = a1 - a2 + kMemoryBase;  // the position of the byte at address A1 - 1
  bool isProgram = t >= 1 && t <= kLastTablePosition;
  if (isProgram) isProgram = ListProgram(listing, buffer, a1, t);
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
  ShowHexDump(listing,
              std::span<const int16_t>(work.data(), kWorkBufferEnd + 1));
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
