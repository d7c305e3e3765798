// Any bytes as a file given to File > Open: the WAV test walks its chunks, the
// FIAD reader takes it or not; a FIAD taken is stored, found by its list item,
// written back, read again, renamed, synthesised as a recording and deleted.
// Each step checks what must hold for every file.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "core/Host.h"
#include "fiad/FiadFile.h"
#include "formats/Formats.h"
#include "session/OpenCommand.h"
#include "session/Session.h"
#include "synth/SaveWav.h"

namespace {

using namespace tavlin;

// Answers every name question with a name not used yet.
class QuietHost : public Host {
 public:
  std::optional<std::string> AskText(const std::string&, const std::string&,
                                     const std::string&) override {
    return "F" + std::to_string(++m_asked);
  }
  bool AskYesNo(const std::string&, const std::string&) override { return true; }

 private:
  int m_asked = 0;
};

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  const ScratchFolder scratch;
  if (!scratch.Ok()) return 0;
  const std::string path = scratch.File("fuzz.tfi");
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }

  auto session = CreateSession();
  QuietHost host;
  const OpenResult opened = OpenCommand(*session, host, path);
  std::remove(path.c_str());
  Require(opened.m_kind != OpenKind::Unreadable);
  Require(opened.m_kind != OpenKind::Wav || session->m_run.m_wavPath == path);
  if (opened.m_kind != OpenKind::Fiad) return 0;

  // Stored in the first slot, and its list item finds it.
  FiadList& list = session->m_fiads;
  Require(opened.m_slots == std::vector<int>{1} && list.m_items.size() == 1);
  Require(FindSlotByName(list, list.m_items[0]) == 1);
  Require(SlotName(list, 1) == list.m_items[0] && !list.m_items[0].empty());
  const Fiad& slot = list.m_slots[1].m_fiad;
  const bool tifiles = slot.m_kind == FiadHeaderKind::Tifiles;
  // A FIAD file keeps its header: a TIFILES one byte for byte, a plain one
  // but for its name. (Other formats give FIADs too: a program text, which
  // is tokenised into its PROGRAM file.)
  if (opened.m_format == kFiadFormatName) {
    Require(size >= static_cast<size_t>(kHeaderBytes));
    const auto header = FiadHeaderBytes(slot);
    for (int i = 0; i < kHeaderBytes; ++i) {
      if (tifiles || i >= kFiadNameLength) Require(header[i] == data[i]);
    }
  }

  // Written back, the file holds every sector its header counts, and reads
  // again as a FIAD of those sectors.
  const std::vector<uint8_t> written = FiadFileBytes(slot);
  Require(written.size() == static_cast<size_t>(kHeaderBytes + slot.m_sectors * kSectorBytes));
  if (written.size() >= static_cast<size_t>(kFiadMinLength) &&
      written.size() <= static_cast<size_t>(kFiadMaxLength)) {
    const FiadRead again = ReadFiad(written, "again.tfi");
    Require(again.m_fiad.has_value() && again.m_fiad->m_sectors == slot.m_sectors);
  }
  // The write itself, through the same code the Save As command uses. It
  // waits for the disk, so only about one input in a hundred takes it.
  if (size % 101 == 0) Require(static_cast<bool>(WriteFiadFile(slot, scratch.File("fuzz.fiad"))));

  // The recording: its length is what the header promises, or it is refused.
  int64_t produced = 0;
  const Outcome wav = StreamWav(session->m_settings, slot,
                                [&produced](std::span<const uint8_t> b) { produced += b.size(); });
  const int records = TapeRecords(slot);
  Require(records >= 0);
  Require(wav.IsOk() == (records <= kMaxTapeRecords));
  Require(!wav.IsOk() || produced == WavFileLength(records));

  // Renamed and deleted through the list box.
  RenameFiad(session->m_fiads, host, 0);
  Require(FindSlotByName(list, list.m_items[0]) == 1);
  DeleteFiad(session->m_fiads, host, 0);
  Require(list.m_items.empty() && !list.m_slots[1].m_used && FindSlotByName(list, "") == 1);
  return 0;
}
