// Any bytes as the names of up to 32 FIADs, named by Save All's file name
// builder (nothing is written). What must hold for any names: every file name
// stays inside the chosen folder (no "/" or "\", not "." or "..", no leading
// dot, no control byte), and no two are the same, also when case is ignored.
#include <cctype>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "fiad/FiadList.h"
#include "session/SaveAll.h"

namespace {

using namespace tavlin;

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto list = std::make_unique<FiadList>();
  // Ten bytes a name, as a header holds it; a TIFILES FIAD's name is free.
  size_t at = 0;
  for (int slot = 1; slot <= kFiadCapacity && at < size; ++slot) {
    FiadSlot& fiad = list->m_slots[slot];
    fiad.m_used = true;
    const bool tifiles = (data[at++] & 1) != 0;
    const size_t length = tifiles ? std::min<size_t>(size - at, 1 + data[at - 1] % 40)
                                  : std::min<size_t>(size - at, kFiadNameLength);
    const std::string name(reinterpret_cast<const char*>(data + at), length);
    at += length;
    fiad.m_fiad.m_kind = tifiles ? FiadHeaderKind::Tifiles : FiadHeaderKind::Plain;
    fiad.m_fiad.m_name = name;
  }
  std::set<std::string> seen;
  for (const SaveAllName& entry : SaveAllNames(*list)) {
    const std::string& name = entry.m_name;
    Require(!name.empty() && name.front() != '.');
    for (char c : name) {
      const auto byte = static_cast<unsigned char>(c);
      Require(c != '/' && c != '\\' && byte >= 32 && byte != 127);
    }
    std::string folded = name;
    for (char& c : folded) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    Require(seen.insert(folded).second);
  }
  return 0;
}
