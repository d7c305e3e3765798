// Program images, long records and MERGE records: building them from lines,
// and reading their lines back.
#include "basic/ProgramImage.h"

#include <algorithm>
#include <cstdio>

namespace tavlin {

namespace {

void PutWord(std::vector<uint8_t>& bytes, int word) {
  bytes.push_back(static_cast<uint8_t>((word >> 8) & 0xFF));
  bytes.push_back(static_cast<uint8_t>(word & 0xFF));
}

int WordAt(std::span<const uint8_t> bytes, size_t offset) {
  if (offset + 1 >= bytes.size()) return -1;
  return bytes[offset] << 8 | bytes[offset + 1];
}

// Memory from the table's start to `top`: the table, the highest line number
// first, and the lines in the same order, as a TI lays out lines typed in
// ascending order.
struct Memory {
  Outcome m_outcome;
  ProgramTable m_table;
  std::vector<uint8_t> m_bytes;
};

Memory LayOut(std::span<const ProgramLine> lines, int top, int bottom) {
  Memory memory;
  int lineBytes = 0;
  for (const ProgramLine& line : lines) lineBytes += 1 + static_cast<int>(line.m_tokens.size());
  const int tableBytes = 4 * static_cast<int>(lines.size());
  const int total = tableBytes + lineBytes;
  memory.m_table.m_start = top + 1 - total;
  memory.m_table.m_end = memory.m_table.m_start + tableBytes - 1;
  if (memory.m_table.m_start < bottom) {
    memory.m_outcome =
        Outcome::Fail("the program takes " + std::to_string(total) + " bytes of memory; from " +
                      AddressText(bottom) + " to " + AddressText(top) + " there are only " +
                      std::to_string(std::max(0, top + 1 - bottom)));
    return memory;
  }
  int address = memory.m_table.m_end + 1;  // the first line's length byte
  std::vector<uint8_t> area;
  for (size_t k = lines.size(); k-- > 0;) {
    const ProgramLine& line = lines[k];
    PutWord(memory.m_bytes, line.m_number);
    PutWord(memory.m_bytes, address + 1);
    area.push_back(static_cast<uint8_t>(line.m_tokens.size()));
    area.insert(area.end(), line.m_tokens.begin(), line.m_tokens.end());
    address += 1 + static_cast<int>(line.m_tokens.size());
  }
  memory.m_bytes.insert(memory.m_bytes.end(), area.begin(), area.end());
  return memory;
}

// Walks the table from its end back to its start; `memory` holds the bytes
// from the table's start to the top.
void ReadLines(std::span<const uint8_t> memory, ReadProgram& program) {
  const ProgramTable& table = program.m_table;
  const int tableBytes = table.m_end - table.m_start + 1;
  if (tableBytes < 4 || tableBytes % 4 != 0 || program.m_top < table.m_end ||
      static_cast<size_t>(tableBytes) > memory.size()) {
    program.m_outcome =
        Outcome::Fail("the line number table from " + AddressText(table.m_start) + " to " +
                      AddressText(table.m_end) + " is not one of whole entries");
    return;
  }
  const int xorWord = table.m_end ^ table.m_start;
  program.m_protected =
      program.m_check == ((0x10000 - xorWord) & 0xFFFF) && xorWord != 0 && xorWord != 0x8000;
  program.m_checked = program.m_protected || program.m_check == xorWord;
  for (int entry = tableBytes - 4; entry >= 0; entry -= 4) {
    ProgramLine line;
    line.m_number = WordAt(memory, static_cast<size_t>(entry));
    const int pointer = WordAt(memory, static_cast<size_t>(entry) + 2);
    const int lengthAt = pointer - 1 - table.m_start;  // the length byte's offset in memory
    if (lengthAt < tableBytes || lengthAt >= static_cast<int>(memory.size())) {
      program.m_outcome = Outcome::Fail("line " + std::to_string(line.m_number) + " points to " +
                                        AddressText(pointer) + ", outside the program");
      return;
    }
    const size_t length = memory[static_cast<size_t>(lengthAt)];
    const size_t first = static_cast<size_t>(lengthAt) + 1;
    if (first + length > memory.size()) {
      program.m_outcome =
          Outcome::Fail("line " + std::to_string(line.m_number) + " runs past the top");
      return;
    }
    line.m_tokens.assign(memory.begin() + static_cast<std::ptrdiff_t>(first),
                         memory.begin() + static_cast<std::ptrdiff_t>(first + length));
    program.m_lines.push_back(std::move(line));
  }
}

}  // namespace

int CheckWord(const ProgramTable& table, bool protect) {
  const int word = (table.m_end ^ table.m_start) & 0xFFFF;
  return protect ? (0x10000 - word) & 0xFFFF : word;
}

std::string AddressText(int address) {
  char text[8];
  std::snprintf(text, sizeof text, ">%04X", address & 0xFFFF);
  return text;
}

int ProgramImageLength(std::span<const ProgramLine> lines) {
  int length = kImageHeaderBytes;
  for (const ProgramLine& line : lines) length += 4 + 1 + static_cast<int>(line.m_tokens.size());
  return length;
}

ProgramBuild BuildProgram(std::span<const ProgramLine> lines, ProgramForm form, int top,
                          bool protect) {
  ProgramBuild build;
  if (form == ProgramForm::kMerge) {
    for (const ProgramLine& line : lines) {
      if (line.m_tokens.size() + 2 > static_cast<size_t>(kMergeRecordBytes)) {
        build.m_outcome = Outcome::Fail("line " + std::to_string(line.m_number) + " holds " +
                                        std::to_string(line.m_tokens.size() - 1) +
                                        " token bytes; a MERGE record holds " +
                                        std::to_string(kMergeRecordBytes - 3) + " at most");
        return build;
      }
      std::vector<uint8_t> record;
      PutWord(record, line.m_number);
      record.insert(record.end(), line.m_tokens.begin(), line.m_tokens.end());
      build.m_records.push_back(std::move(record));
    }
    std::vector<uint8_t> end;
    PutWord(end, kMergeEndMark);
    build.m_records.push_back(std::move(end));
    return build;
  }

  const bool isLong = form == ProgramForm::kLong;
  Memory memory = LayOut(lines, top, isLong ? kLongMemoryStart : 0);
  if (!memory.m_outcome) {
    build.m_outcome = memory.m_outcome;
    return build;
  }
  const int check = CheckWord(memory.m_table, protect);
  if (!isLong) {
    PutWord(build.m_image, check);
    PutWord(build.m_image, memory.m_table.m_end);
    PutWord(build.m_image, memory.m_table.m_start);
    PutWord(build.m_image, top);
    build.m_image.insert(build.m_image.end(), memory.m_bytes.begin(), memory.m_bytes.end());
    return build;
  }
  std::vector<uint8_t> header;
  PutWord(header, kLongMarker);
  PutWord(header, memory.m_table.m_start);
  PutWord(header, memory.m_table.m_end);
  PutWord(header, check);
  PutWord(header, top);
  build.m_records.push_back(std::move(header));
  for (size_t at = 0; at < memory.m_bytes.size(); at += kLongRecordBytes) {
    const size_t end = std::min(memory.m_bytes.size(), at + kLongRecordBytes);
    build.m_records.emplace_back(memory.m_bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                 memory.m_bytes.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return build;
}

ReadProgram ReadProgramImage(std::span<const uint8_t> image) {
  ReadProgram program;
  program.m_form = ProgramForm::kImage;
  if (image.size() < static_cast<size_t>(kImageHeaderBytes)) {
    program.m_outcome = Outcome::Fail("the program image is shorter than its 8-byte header");
    return program;
  }
  program.m_check = WordAt(image, 0);
  program.m_table = {WordAt(image, 2), WordAt(image, 4)};
  program.m_top = WordAt(image, 6);
  const std::span<const uint8_t> memory = image.subspan(kImageHeaderBytes);
  const int memoryBytes = program.m_top - program.m_table.m_start + 1;
  ReadLines(memory.first(std::clamp<size_t>(static_cast<size_t>(std::max(memoryBytes, 0)), 0,
                                            memory.size())),
            program);
  return program;
}

ReadProgram ReadLongRecords(const std::vector<std::vector<uint8_t>>& records) {
  ReadProgram program;
  program.m_form = ProgramForm::kLong;
  if (records.empty() || records[0].size() < static_cast<size_t>(kLongHeaderBytes) ||
      WordAt(records[0], 0) != kLongMarker) {
    program.m_outcome = Outcome::Fail("the first record does not start with >ABCD");
    return program;
  }
  const std::vector<uint8_t>& header = records[0];
  program.m_table = {WordAt(header, 4), WordAt(header, 2)};
  program.m_check = WordAt(header, 6);
  program.m_top = WordAt(header, 8);
  const int memoryBytes = program.m_top - program.m_table.m_start + 1;
  std::vector<uint8_t> memory;
  for (size_t k = 1; k < records.size() && static_cast<int>(memory.size()) < memoryBytes; ++k) {
    memory.insert(memory.end(), records[k].begin(), records[k].end());
  }
  if (memoryBytes < 0 || static_cast<int>(memory.size()) < memoryBytes) {
    program.m_outcome =
        Outcome::Fail("the records end before the top " + AddressText(program.m_top));
    return program;
  }
  memory.resize(static_cast<size_t>(memoryBytes));
  ReadLines(memory, program);
  return program;
}

ReadProgram ReadMergeRecords(const std::vector<std::vector<uint8_t>>& records) {
  ReadProgram program;
  program.m_form = ProgramForm::kMerge;
  for (const std::vector<uint8_t>& record : records) {
    const int number = WordAt(record, 0);
    if (number < 0) {
      program.m_outcome = Outcome::Fail("a record is too short to hold a line number");
      return program;
    }
    if (number == kMergeEndMark) return program;
    program.m_lines.push_back({number, std::vector<uint8_t>(record.begin() + 2, record.end())});
  }
  program.m_outcome = Outcome::Fail("the records end without the last record >FFFF");
  return program;
}

}  // namespace tavlin
