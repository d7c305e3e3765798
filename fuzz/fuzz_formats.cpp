// Any bytes as a file given to Open, under a name the first byte chooses (one
// of each format's extensions, or none): every descriptor of the registry
// answers, and the surest opens it. What must hold for every file: every
// descriptor gave its verdict; a refusal says why; TI files are FIADs that
// list (or dump) and dump; a program text opens into one PROGRAM file whose
// program reads back.
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "FuzzSeeds.h"
#include "ScratchFolder.h"
#include "basic/ProgramFiad.h"
#include "core/Host.h"
#include "fiad/FiadFile.h"
#include "fiad/FiadList.h"
#include "formats/Formats.h"
#include "session/OpenCommand.h"
#include "session/Session.h"
#include "viewer/Listing.h"

namespace {

using namespace tavlin;

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

// Lists and dumps the FIAD as the Listing window does; what it listed.
ListingKind ListAndDump(const Fiad& fiad) {
  const std::unique_ptr<Session> session = CreateSession();
  Host quiet;
  const int slot = AddFiadToList(session->m_fiads, session->m_log, quiet, fiad);
  Require(slot >= 1);
  const std::span<int16_t> work = ListingWorkBuffer(session->m_tape);
  const ListingKind kind = ShowBasicListing(session->m_listing, session->m_fiads, work, slot);
  ShowRawData(session->m_listing, work);
  FinishListing(session->m_listing, work);
  Require(!session->m_listing.m_text.empty());
  return kind;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const ScratchFolder folder;
  if (!folder.Ok()) return 0;
  const auto& names = fuzz::kFormatsFileNames;
  const std::string path = folder.File(names[data[0] % names.size()]);
  {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    if (!file) return 0;
  }
  const OpenResult opened = TestOpenFile(path);
  switch (opened.m_kind) {
    case OpenKind::Unreadable:
    case OpenKind::Rejected:
      Require(!opened.m_message.empty() && !opened.m_reason.empty());
      break;
    case OpenKind::Wav:
      Require(!opened.m_format.empty());
      break;
    case OpenKind::Fiad: {
      Require(!opened.m_format.empty() && !opened.m_fiads.empty());
      for (const Fiad& fiad : opened.m_fiads) {
        Require(!FiadFileBytes(fiad).empty());
        Require(ListAndDump(fiad) != ListingKind::kNothing);
        if (opened.m_format != kProgramTextFormatName) continue;
        Require(opened.m_fiads.size() == 1 && fiad.m_flags.Program());
        Require(ReadProgramFiad(fiad).m_outcome.IsOk());
      }
      break;
    }
  }
  if (opened.m_kind != OpenKind::Unreadable) {
    Require(opened.m_recognition.m_verdicts.size() == Formats().size());
  }
  return 0;
}
