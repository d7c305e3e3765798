#pragma once
// The three forms in which a TI saves a BASIC program, written and read back:
// - the program image of a PROGRAM file: four words (a check word, the address
//   of the last byte of the line number table, the address of its first byte,
//   the top of memory), then memory from the table's start up to the top: the
//   table, one entry per line (its number and the address of its first token),
//   the highest number first, and the lines, each a length byte, its tokens and
//   an end mark 0, the highest number first too;
// - the long format of Extended BASIC with the memory expansion, records of an
//   INT/VAR 254 file: a first record of >ABCD, the table's start and end, the
//   check word and the top, then the same memory cut into 254-byte records;
// - the MERGE format, records of a DIS/VAR 163 file: per line its number, its
//   tokens and the end mark, in the order of the line numbers; then >FFFF.
// The check word is the table's end XOR its start; a protected program (one
// the TI will not list or save again) carries its two's complement.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/Outcome.h"

namespace tavlin {

inline constexpr int kFirstLineNumber = 1;
inline constexpr int kLastLineNumber = 32767;
inline constexpr int kMaxLineTokens = 254;  // a line's tokens, the end mark not counted
inline constexpr int kImageHeaderBytes = 8;

inline constexpr int kDefaultTop = 0x37D7;       // the top of a program in the console's memory
inline constexpr int kLongTop = 0xFFE7;          // ... and in the memory expansion
inline constexpr int kLongMemoryStart = 0xA000;  // the expansion's high memory begins here
inline constexpr int kLongMarker = 0xABCD;       // the first word of a long program
inline constexpr int kLongHeaderBytes = 10;
inline constexpr int kLongRecordBytes = 254;
inline constexpr int kMergeRecordBytes = 163;
inline constexpr int kMergeEndMark = 0xFFFF;  // the line number of the last MERGE record

struct ProgramLine {
  int m_number = 0;
  std::vector<uint8_t> m_tokens;  // the bytes after the length byte, the end mark included
};

enum class ProgramForm {
  kImage,  // a PROGRAM file
  kLong,   // INT/VAR 254
  kMerge,  // DIS/VAR 163
};

// The two words a program image starts with after its check word.
struct ProgramTable {
  int m_end = 0;    // the address of the table's last byte
  int m_start = 0;  // the address of its first byte
};

int CheckWord(const ProgramTable& table, bool protect);

// An address as the TI writes it: ">37D7".
std::string AddressText(int address);

// A program image or its long records, built from lines in ascending order of
// their numbers, each number once.
struct ProgramBuild {
  Outcome m_outcome;
  std::vector<uint8_t> m_image;                 // kImage
  std::vector<std::vector<uint8_t>> m_records;  // kLong and kMerge
};
ProgramBuild BuildProgram(std::span<const ProgramLine> lines, ProgramForm form, int top,
                          bool protect);

// The length of the program image of `lines`: its header, table and lines.
int ProgramImageLength(std::span<const ProgramLine> lines);

// A program read back, its lines in the order of the table from its end back
// to its start (for a program saved by a TI, the lowest number first), or in
// the order of the MERGE records.
struct ReadProgram {
  Outcome m_outcome;
  ProgramForm m_form = ProgramForm::kImage;
  bool m_protected = false;  // the check word is the negated one
  bool m_checked = false;    // the check word is one of the two
  int m_check = 0;
  ProgramTable m_table;
  int m_top = 0;
  std::vector<ProgramLine> m_lines;
};

// A program image from its first byte (the check word); bytes after its top
// (the rest of a sector or a record) are not read.
ReadProgram ReadProgramImage(std::span<const uint8_t> image);
ReadProgram ReadLongRecords(const std::vector<std::vector<uint8_t>>& records);
ReadProgram ReadMergeRecords(const std::vector<std::vector<uint8_t>>& records);

}  // namespace tavlin
