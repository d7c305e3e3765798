// Any bytes as a file given to File > Open: the WAV test walks its chunks, the
// FIAD reader takes it or not; a FIAD taken is stored, found by its list item,
// written back, read again, renamed, synthesised as a recording and deleted.
// Each step checks what must hold for every file.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <span>
#include <string>

#include "core/Host.h"
#include "session/Session.h"
#include "fiad/FiadFile.h"
#include "session/OpenCommand.h"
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
  const std::string base = "/tmp/tavlin-fuzz-fiad-" + std::to_string(getpid());
  const std::string path = base + ".tfi";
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
  Require(opened.m_slot == 1 && list.m_items.size() == 1);
  Require(FindSlotByName(list, list.m_items[0]) == 1);
  Require(SlotName(list, 1) == list.m_items[0] && !list.m_items[0].empty());
  const FiadSlot& slot = list.m_slots[1];
  for (int i = 1; i <= kHeaderBytes; ++i) {
    // A TIFILES header stays byte for byte; a plain one may get its name.
    if (opened.m_tifiles || i > kFiadNameLength) Require(slot.m_entries[i] == data[i - 1]);
  }

  // Written back, the file reads again as the same kind of FIAD.
  const std::string written = FiadFileBytes(slot);
  Require(written.size() >= static_cast<size_t>(kHeaderBytes));
  const std::span<const uint8_t> again(reinterpret_cast<const uint8_t*>(written.data()),
                                       written.size());
  if (written.size() >= static_cast<size_t>(kFiadMinLength) &&
      written.size() <= static_cast<size_t>(kFiadMaxLength)) {
    // The work slot is free again after the store.
    Require(ReadFiadFile(list, again, LeadText(again), "again.tfi").m_accepted);
  }
  // The write itself, through the same code the Save As command uses. It
  // waits for the disk, so only about one input in a hundred takes it.
  if (size % 101 == 0) Require(static_cast<bool>(WriteFiadFile(slot, base + ".fiad")));
  std::remove((base + ".fiad").c_str());

  // The recording: its length is what the header promises, or it is refused.
  int64_t produced = 0;
  const Outcome wav = StreamWav(session->m_settings, slot,
                                [&produced](std::span<const uint8_t> b) { produced += b.size(); });
  const int records = WavRecordCount(slot);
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
