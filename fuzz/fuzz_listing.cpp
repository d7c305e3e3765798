// Any bytes as a FIAD in a slot, listed and dumped. The first byte is the
// slot's record count, the second the "Show Records." option (its low bit);
// the rest are the FIAD's header and data. Each step checks what must hold for
// every FIAD: the text is the lines joined by CR LF, a program that fails the
// checks shows the dump, the dump counts its bytes, and the work buffer is
// left zeroed.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "session/Session.h"
#include "viewer/Cp1252.h"
#include "viewer/HexDump.h"
#include "viewer/Listing.h"

namespace {

using namespace tavlin;

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

bool WorkBufferIsZero(const Session& session) {
  const auto& buffer = session.m_tape.m_byteStream;
  return std::all_of(buffer.begin(), buffer.begin() + kWorkBufferEnd + 1,
                     [](int16_t v) { return v == 0; });
}

void RequireTextIsTheLines(const ListingState& listing) {
  Require(listing.m_lineCount >= 0 && listing.m_lineCount <= kListingLines);
  std::string joined;
  for (int n = 1; n <= listing.m_lineCount; ++n) joined += listing.m_lines[n] + "\r\n";
  Require(joined == listing.m_text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // One session for the whole run (making one per input costs more than the
  // listing): every input overwrites the slot and the options it uses, and
  // the work buffer is zero between inputs, which the checks below hold.
  static const std::unique_ptr<Session> session = CreateSession();
  // The FIAD: its sector count from the first byte, its header kind and the
  // option from the second, then the header as read and the data.
  FiadSlot& stored = session->m_fiads.m_slots[1];
  stored = FiadSlot{};
  stored.m_used = true;
  Fiad& slot = stored.m_fiad;
  slot.m_kind = (data[1] & 2) != 0 ? FiadHeaderKind::Tifiles : FiadHeaderKind::Plain;
  slot.m_sectors = data[0];
  KeptHeader kept;
  kept.m_kind = slot.m_kind;
  const size_t headerBytes = std::min(size - 2, static_cast<size_t>(kHeaderBytes));
  std::copy_n(data + 2, headerBytes, kept.m_bytes.begin());
  slot.m_keptHeader = kept;
  slot.m_eofOffset = kept.m_bytes[slot.m_kind == FiadHeaderKind::Tifiles ? 12 : 16];
  slot.m_data.assign(data + 2 + headerBytes, data + size);
  slot.m_name = "FUZZ";
  session->m_listing.m_showRecords = (data[1] & 1) != 0;

  // As Save All lists it.
  session->m_listing.m_textOnlyMode = true;
  const ListingKind kind =
      ShowBasicListing(session->m_listing, session->m_fiads, ListingWorkBuffer(session->m_tape), 1);
  Require(kind == ListingKind::kProgram || kind == ListingKind::kDump);
  Require(WorkBufferIsZero(*session) && !session->m_listing.m_textOnlyMode);
  RequireTextIsTheLines(session->m_listing);
  const int byteCount = ListingByteCount(slot);
  Require(byteCount >= kHeaderBytes && byteCount <= kDumpMaxBytes);
  if (kind == ListingKind::kDump) Require(session->m_listing.m_lines[1] == kNonProgramTitle);
  const std::string shown = ListingDisplayText(session->m_listing);
  Require(shown.find('\r') == std::string::npos);

  // As the Listing window shows it, then Raw Data, then the window closes.
  Require(ShowBasicListing(session->m_listing, session->m_fiads, ListingWorkBuffer(session->m_tape),
                           1) == kind);
  ShowRawData(session->m_listing, ListingWorkBuffer(session->m_tape));
  const ListingState& dump = session->m_listing;
  RequireTextIsTheLines(dump);
  Require(dump.m_lines[1] == kRawDataTitle);
  Require(dump.m_lines[3] == "Hex: " + std::to_string(byteCount) + " Bytes");
  const int fullLines = byteCount / kDumpBytesPerLine;
  Require(dump.m_lineCount == 8 + 2 * fullLines);
  Require(dump.m_lines[6 + fullLines] == kDumpCharsTitle);
  size_t hexDigits = 0, characters = 0;
  for (int n = 5; n < 6 + fullLines; ++n) hexDigits += dump.m_lines[n].size();
  for (int n = 8 + fullLines; n <= dump.m_lineCount; ++n) characters += dump.m_lines[n].size();
  Require(hexDigits == 2 * static_cast<size_t>(byteCount));
  Require(characters == static_cast<size_t>(byteCount));
  FinishListing(session->m_listing, ListingWorkBuffer(session->m_tape));
  Require(WorkBufferIsZero(*session));
  return 0;
}
