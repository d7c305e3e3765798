#pragma once
// Builds TI-BASIC program images and puts them into FIAD slots, laid out as the
// computer saves them: a check word, A1 (end of the line number table), A2 (its
// start) and A3 (top of memory), then the table (highest line number first) and
// the lines, each a length byte and its tokens.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fiad/FiadList.h"
#include "session/Session.h"

namespace tavlin::test {

struct ProgramLine {
  int m_number;
  std::vector<uint8_t> m_tokens;  // the line's bytes after its length byte, end mark included
};

// Token bytes from text: plain characters, with {n} for a byte given by number.
inline std::vector<uint8_t> Tokens(std::string_view text) {
  std::vector<uint8_t> bytes;
  for (size_t k = 0; k < text.size(); ++k) {
    if (text[k] == '{') {
      const size_t end = text.find('}', k);
      bytes.push_back(
          static_cast<uint8_t>(std::stoi(std::string(text.substr(k + 1, end - k - 1)))));
      k = end;
    } else {
      bytes.push_back(static_cast<uint8_t>(text[k]));
    }
  }
  return bytes;
}

inline constexpr int kTableStart = 0x3700;  // A2 of the images built here

// The program image: the 8-byte header and memory from A2 upward. `gap` bytes
// of zeros lie between the table and the first line.
inline std::vector<uint8_t> ProgramImage(const std::vector<ProgramLine>& lines, int gap = 0) {
  const int count = static_cast<int>(lines.size());
  const int a2 = kTableStart;
  const int a1 = a2 + 4 * count - 1;
  std::vector<uint8_t> table;
  std::vector<uint8_t> body(static_cast<size_t>(gap), 0);
  std::vector<int> pointers(lines.size());
  int address = a1 + 1 + gap;
  for (size_t k = 0; k < lines.size(); ++k) {
    body.push_back(static_cast<uint8_t>(lines[k].m_tokens.size()));
    pointers[k] = address + 1;
    body.insert(body.end(), lines[k].m_tokens.begin(), lines[k].m_tokens.end());
    address += 1 + static_cast<int>(lines[k].m_tokens.size());
  }
  for (size_t k = lines.size(); k-- > 0;) {  // highest line number first
    table.push_back(static_cast<uint8_t>(lines[k].m_number >> 8));
    table.push_back(static_cast<uint8_t>(lines[k].m_number));
    table.push_back(static_cast<uint8_t>(pointers[k] >> 8));
    table.push_back(static_cast<uint8_t>(pointers[k]));
  }
  const int a3 = address - 1;
  std::vector<uint8_t> image = {0xAB,
                                0xCD,
                                static_cast<uint8_t>(a1 >> 8),
                                static_cast<uint8_t>(a1),
                                static_cast<uint8_t>(a2 >> 8),
                                static_cast<uint8_t>(a2),
                                static_cast<uint8_t>(a3 >> 8),
                                static_cast<uint8_t>(a3)};
  image.insert(image.end(), table.begin(), table.end());
  image.insert(image.end(), body.begin(), body.end());
  return image;
}

// Stores `data` in `slot` as a converted tape file: a plain header named
// `name`, whole 64-byte records, the last sector filled with zeros.
inline void PutPlainFiad(Session& session, int slot, std::string_view name,
                         const std::vector<uint8_t>& data) {
  std::vector<uint8_t> records = data;
  records.resize((data.size() + kRecordBytes - 1) / kRecordBytes * kRecordBytes, 0);
  FiadSlot& fiad = session.m_fiads.m_slots[static_cast<size_t>(slot)];
  fiad.m_fiad = ProgramFiad(name, records);
  fiad.m_used = true;
}

// Stores `data` in `slot` as a FIAD under a TIFILES header of whole sectors,
// whose name field holds `name`.
inline void PutTifilesFiad(Session& session, int slot, std::string_view name,
                           const std::vector<uint8_t>& data) {
  FiadSlot& fiad = session.m_fiads.m_slots[static_cast<size_t>(slot)];
  fiad.m_fiad = ProgramFiad(name, data);
  fiad.m_fiad.m_kind = FiadHeaderKind::Tifiles;
  fiad.m_used = true;
}

}  // namespace tavlin::test
