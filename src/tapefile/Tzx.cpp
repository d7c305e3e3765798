// TZX files: the streaming writer, the walk over the blocks, and the pulses
// libspectrum reads from them.
#include "tapefile/Tzx.h"

#include <libspectrum.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <mutex>

namespace tavlin {

namespace {

void PutWord(std::vector<uint8_t>& out, int64_t value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

// The archive-info block: a word of length, a count, then (id, length, text).
std::vector<uint8_t> ArchiveInfo(const TzxInfo& info) {
  std::vector<std::pair<uint8_t, std::string>> texts;
  if (!info.m_title.empty()) texts.emplace_back(kTzxInfoTitle, info.m_title.substr(0, 255));
  if (!info.m_comment.empty()) texts.emplace_back(kTzxInfoComment, info.m_comment.substr(0, 255));
  std::vector<uint8_t> body;
  body.push_back(static_cast<uint8_t>(texts.size()));
  for (const auto& [id, text] : texts) {
    body.push_back(id);
    body.push_back(static_cast<uint8_t>(text.size()));
    body.insert(body.end(), text.begin(), text.end());
  }
  std::vector<uint8_t> block{kTzxArchiveInfo};
  PutWord(block, static_cast<int64_t>(body.size()));
  block.insert(block.end(), body.begin(), body.end());
  return block;
}

// A pause of `ms` milliseconds, in blocks of at most a word each.
void WritePause(int64_t ms, const ByteSink& sink) {
  while (ms > 0) {
    const int64_t part = std::min<int64_t>(ms, kTzxMaxPauseMs);
    const std::array<uint8_t, 3> block = {kTzxPause, static_cast<uint8_t>(part & 0xFF),
                                          static_cast<uint8_t>(part >> 8)};
    sink(block);
    ms -= part;
  }
}

}  // namespace

bool HasTzxSignature(std::span<const uint8_t> head) {
  return head.size() >= kTzxSignature.size() &&
         std::equal(kTzxSignature.begin(), kTzxSignature.end(), head.begin());
}

void WriteTzx(const TapeModel& tape, const TzxInfo& info, const ByteSink& sink) {
  std::vector<uint8_t> head(kTzxSignature.begin(), kTzxSignature.end());
  head.push_back(kTzxMajor);
  head.push_back(kTzxMinor);
  const std::vector<uint8_t> archive = ArchiveInfo(info);
  head.insert(head.end(), archive.begin(), archive.end());
  sink(head);

  // The tone's one pulse: the cell, rounded to a T-state.
  const int64_t tonePulse = TapeTick(kHalfCellsPerCell, kTzxClock);
  std::array<uint8_t, 2 + 2 * kTzxMaxSequence> sequence{};
  int inSequence = 0;
  const auto flush = [&] {
    if (inSequence == 0) return;
    sequence[0] = kTzxPulseSequence;
    sequence[1] = static_cast<uint8_t>(inSequence);
    sink(std::span<const uint8_t>(sequence.data(), 2 + 2 * static_cast<size_t>(inSequence)));
    inSequence = 0;
  };

  int64_t toneCount = 0;
  const auto flushTone = [&] {
    while (toneCount > 0) {
      const int64_t part = std::min<int64_t>(toneCount, 0xFFFF);
      std::vector<uint8_t> block{kTzxPureTone};
      PutWord(block, tonePulse);
      PutWord(block, part);
      sink(block);
      toneCount -= part;
    }
  };

  TapeCellStream cells(tape);
  TapePulseStream pulses(cells);
  std::array<TapePulse, 512> buffer;
  size_t nextFile = 0;
  // Where the next file begins, in half-cells; -1 after the last.
  const auto startOf = [&tape](size_t file) {
    return file < tape.m_files.size() ? tape.FileStart(file) * kHalfCellsPerCell : -1;
  };
  int64_t nextStart = startOf(0);
  int64_t leaderLeft = 0;  // pulses of the current leader still to come
  int64_t written = 0;     // T-states written so far
  int64_t halfCells = 0;   // where the next pulse begins on the tape
  for (size_t got = buffer.size(); got == buffer.size();) {
    got = pulses.Read(buffer);
    for (size_t i = 0; i < got; ++i) {
      const TapePulse& pulse = buffer[i];
      if (halfCells == nextStart) {
        flush();
        leaderLeft = int64_t{tape.m_files[nextFile].m_leaderBytes} * kBitsPerByte;
        nextStart = startOf(++nextFile);
      }
      const int64_t start = halfCells;
      halfCells += pulse.m_halfCells;
      if (pulse.m_level == 0) {
        // Silence between files: a pause that brings the tape back to its
        // true time, to the millisecond.
        flushTone();
        flush();
        const int64_t ms = std::max<int64_t>(
            1, (TapeTick(halfCells, kTzxClock) - written + kTzxTicksPerMs / 2) / kTzxTicksPerMs);
        WritePause(ms, sink);
        written += ms * kTzxTicksPerMs;
        continue;
      }
      if (leaderLeft > 0) {
        ++toneCount;
        written += tonePulse;
        if (--leaderLeft == 0) flushTone();
        continue;
      }
      flushTone();
      // After the leader every pulse keeps its length on the true clock.
      const int64_t ticks = TapeTick(halfCells, kTzxClock) - TapeTick(start, kTzxClock);
      sequence[2 + 2 * inSequence] = static_cast<uint8_t>(ticks & 0xFF);
      sequence[3 + 2 * inSequence] = static_cast<uint8_t>(ticks >> 8);
      written += ticks;
      if (++inSequence == kTzxMaxSequence) flush();
    }
  }
  flushTone();
  flush();
  WritePause(kTapeTailMs, sink);
}

namespace {

int64_t Le(std::span<const uint8_t> bytes, int64_t at, int width) {
  int64_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = value << 8 | bytes[static_cast<size_t>(at + i)];
  return value;
}

std::string Hex(uint8_t id) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", id);
  return text;
}

// Printable text of a block (other bytes as '?').
std::string TextAt(std::span<const uint8_t> bytes, int64_t at, int64_t length) {
  std::string text;
  for (int64_t i = 0; i < length; ++i) {
    const uint8_t c = bytes[static_cast<size_t>(at + i)];
    text += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : (c == 0x0D ? ' ' : '?');
  }
  return text;
}

}  // namespace

std::string TzxBlockName(uint8_t id) {
  switch (id) {
    case kTzxStandardSpeed:
      return "standard speed data";
    case kTzxTurboSpeed:
      return "turbo speed data";
    case kTzxPureTone:
      return "pure tone";
    case kTzxPulseSequence:
      return "pulse sequence";
    case kTzxPureData:
      return "pure data";
    case kTzxDirectRecording:
      return "direct recording";
    case kTzxCswRecording:
      return "CSW recording";
    case kTzxGeneralisedData:
      return "generalised data";
    case kTzxPause:
      return "pause";
    case kTzxGroupStart:
      return "group start";
    case kTzxGroupEnd:
      return "group end";
    case kTzxText:
      return "text";
    case kTzxMessage:
      return "message";
    case kTzxArchiveInfo:
      return "archive info";
    case 0x23:
      return "jump";
    case 0x24:
      return "loop start";
    case 0x25:
      return "loop end";
    case 0x26:
      return "call sequence";
    case 0x27:
      return "return";
    case 0x28:
      return "select";
    case 0x2A:
      return "stop if 48K";
    case 0x2B:
      return "set level";
    case 0x33:
      return "hardware type";
    case 0x35:
      return "custom info";
    case 0x5A:
      return "glue";
    default:
      return "block of kind " + Hex(id);
  }
}

Outcome ReadTzxBlocks(std::span<const uint8_t> bytes, std::vector<TzxBlock>& blocks) {
  blocks.clear();
  const int64_t size = static_cast<int64_t>(bytes.size());
  if (!HasTzxSignature(bytes) || size < kTzxHeaderBytes) {
    return Outcome::Fail("it does not start as a TZX file (\"ZXTape!\" and its version)");
  }
  if (bytes[8] != kTzxMajor) {
    return Outcome::Fail("it is a TZX file of version " + std::to_string(bytes[8]) + "." +
                         std::to_string(bytes[9]) + ", not 1.x");
  }
  int64_t at = kTzxHeaderBytes;
  while (at < size) {
    TzxBlock block;
    block.m_id = bytes[static_cast<size_t>(at)];
    block.m_offset = at;
    const std::string where = "block " + std::to_string(blocks.size() + 1) + " (" +
                              Hex(block.m_id) + " " + TzxBlockName(block.m_id) + ") at byte " +
                              std::to_string(at);
    const int64_t body = at + 1;
    // The fixed part of a block must be there before its lengths are read.
    const auto fixed = [&](int64_t bytesNeeded) { return body + bytesNeeded <= size; };
    const auto cut = [&] { return Outcome::Fail(where + " is cut short by the end of the file"); };
    int64_t length = 0;  // after the ID
    switch (block.m_id) {
      case kTzxStandardSpeed:
        if (!fixed(4)) return cut();
        length = 4 + Le(bytes, body + 2, 2);
        break;
      case kTzxTurboSpeed:
        if (!fixed(0x12)) return cut();
        length = 0x12 + Le(bytes, body + 0x0F, 3);
        break;
      case kTzxPureTone:
        if (!fixed(4)) return cut();
        length = 4;
        block.m_shortest = block.m_longest = Le(bytes, body, 2);
        block.m_pulses = Le(bytes, body + 2, 2);
        if (block.m_pulses == 0 || block.m_shortest == 0) {
          return Outcome::Fail(where + " has no pulses");
        }
        block.m_ticks = block.m_pulses * block.m_shortest;
        break;
      case kTzxPulseSequence: {
        if (!fixed(1)) return cut();
        block.m_pulses = bytes[static_cast<size_t>(body)];
        if (block.m_pulses == 0) return Outcome::Fail(where + " has no pulses");
        length = 1 + 2 * block.m_pulses;
        if (body + length > size) break;
        block.m_shortest = 0xFFFF;
        for (int64_t p = 0; p < block.m_pulses; ++p) {
          const int64_t pulse = Le(bytes, body + 1 + 2 * p, 2);
          block.m_shortest = std::min(block.m_shortest, pulse);
          block.m_longest = std::max(block.m_longest, pulse);
          block.m_ticks += pulse;
        }
        break;
      }
      case kTzxPureData:
        if (!fixed(0x0A)) return cut();
        length = 0x0A + Le(bytes, body + 7, 3);
        break;
      case kTzxDirectRecording:
        if (!fixed(0x08)) return cut();
        length = 0x08 + Le(bytes, body + 5, 3);
        break;
      case kTzxPause:
        if (!fixed(2)) return cut();
        length = 2;
        block.m_pauseMs = Le(bytes, body, 2);
        block.m_ticks = block.m_pauseMs * kTzxTicksPerMs;
        break;
      case kTzxGroupStart:
      case kTzxText:
        if (!fixed(1)) return cut();
        length = 1 + bytes[static_cast<size_t>(body)];
        if (body + length <= size) block.m_text = TextAt(bytes, body + 1, length - 1);
        break;
      case kTzxGroupEnd:
      case 0x25:  // loop end
      case 0x27:  // return from a sequence
        length = 0;
        break;
      case 0x23:  // jump
      case 0x24:  // loop start
        length = 2;
        break;
      case 0x26:  // call sequence
        if (!fixed(2)) return cut();
        length = 2 + 2 * Le(bytes, body, 2);
        break;
      case 0x28:  // select
      case kTzxArchiveInfo:
        if (!fixed(2)) return cut();
        length = 2 + Le(bytes, body, 2);
        if (block.m_id == kTzxArchiveInfo && body + length <= size && length >= 3) {
          // Each text: its kind, its length, its characters.
          int64_t t = body + 3;
          for (int64_t n = bytes[static_cast<size_t>(body + 2)]; n > 0 && t + 2 <= body + length;
               --n) {
            const int64_t textLength =
                std::min<int64_t>(bytes[static_cast<size_t>(t + 1)], body + length - (t + 2));
            if (!block.m_text.empty()) block.m_text += "; ";
            block.m_text += TextAt(bytes, t + 2, textLength);
            t += 2 + textLength;
          }
        }
        break;
      case kTzxMessage:
        if (!fixed(2)) return cut();
        length = 2 + bytes[static_cast<size_t>(body + 1)];
        if (body + length <= size) block.m_text = TextAt(bytes, body + 2, length - 2);
        break;
      case 0x33:  // hardware type
        if (!fixed(1)) return cut();
        length = 1 + 3 * bytes[static_cast<size_t>(body)];
        break;
      case 0x35:  // custom info
        if (!fixed(0x14)) return cut();
        length = 0x14 + Le(bytes, body + 0x10, 4);
        break;
      case 0x5A:  // glue: a second file's header
        length = 9;
        break;
      default:
        // 0x18, 0x19, 0x2A, 0x2B and every kind a later version adds: a
        // double word of length first.
        if (!fixed(4)) return cut();
        length = 4 + Le(bytes, body, 4);
        break;
    }
    if (body + length > size) {
      return Outcome::Fail(where + " is " + std::to_string(1 + length) +
                           " bytes long, past the end of the file (" + std::to_string(size - at) +
                           " bytes are left)");
    }
    block.m_length = 1 + length;
    blocks.push_back(std::move(block));
    at = body + length;
  }
  return Outcome::Ok();
}

std::vector<std::string> DescribeTzxBlocks(std::span<const TzxBlock> blocks) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < blocks.size();) {
    size_t j = i + 1;
    const TzxBlock& first = blocks[i];
    const bool pulses = first.m_id == kTzxPureTone || first.m_id == kTzxPulseSequence;
    while (j < blocks.size() && blocks[j].m_id == first.m_id && first.m_text.empty() &&
           blocks[j].m_text.empty() && first.m_id != kTzxPause) {
      ++j;
    }
    std::string line = j - i == 1 ? "block " + std::to_string(i + 1)
                                  : "blocks " + std::to_string(i + 1) + "-" + std::to_string(j);
    line += " at byte " + std::to_string(first.m_offset) + ": " + Hex(first.m_id) + " " +
            TzxBlockName(first.m_id);
    if (pulses) {
      int64_t count = 0, shortest = first.m_shortest, longest = first.m_longest;
      for (size_t k = i; k < j; ++k) {
        count += blocks[k].m_pulses;
        shortest = std::min(shortest, blocks[k].m_shortest);
        longest = std::max(longest, blocks[k].m_longest);
      }
      line += ", " + std::to_string(count) + (count == 1 ? " pulse of " : " pulses of ") +
              std::to_string(shortest);
      if (longest != shortest) line += " to " + std::to_string(longest);
      line += " T-states";
    } else if (first.m_id == kTzxPause) {
      line +=
          first.m_pauseMs == 0 ? ", stop the tape" : ", " + std::to_string(first.m_pauseMs) + " ms";
    } else if (!first.m_text.empty()) {
      line += ": \"" + first.m_text + "\"";
    } else if (j - i == 1) {
      line += ", " + std::to_string(first.m_length) + " bytes";
    }
    lines.push_back(line);
    i = j;
  }
  return lines;
}

namespace {

// libspectrum is set up once for the program; its messages are not printed
// (every failure comes back as an error code and is told by the caller).
libspectrum_error QuietErrors(libspectrum_error error, const char*, va_list) {
  return error;
}

void InitLibspectrum() {
  static std::once_flag once;
  std::call_once(once, [] {
    libspectrum_error_function = QuietErrors;
    libspectrum_init();
  });
}

}  // namespace

struct TzxPulses::Tape {
  libspectrum_tape* m_tape = nullptr;
  ~Tape() {
    if (m_tape != nullptr) libspectrum_tape_free(m_tape);
  }
};

TzxPulses::~TzxPulses() = default;

Outcome TzxPulses::Open(std::vector<uint8_t> bytes, std::unique_ptr<TzxPulses>& pulses,
                        int64_t mostSteps) {
  std::unique_ptr<TzxPulses> reader(new TzxPulses);
  reader->m_bytes = std::move(bytes);
  reader->m_mostSteps = mostSteps;
  if (Outcome walked = ReadTzxBlocks(reader->m_bytes, reader->m_blocks); !walked) return walked;
  if (std::none_of(reader->m_blocks.begin(), reader->m_blocks.end(), [](const TzxBlock& b) {
        return b.m_id <= kTzxGeneralisedData && b.m_id >= kTzxStandardSpeed;
      })) {
    return Outcome::Fail("the TZX file holds no block of pulses or data");
  }
  InitLibspectrum();
  reader->m_tape = std::make_unique<Tape>();
  reader->m_tape->m_tape = libspectrum_tape_alloc();
  const libspectrum_error error =
      libspectrum_tape_read(reader->m_tape->m_tape, reader->m_bytes.data(), reader->m_bytes.size(),
                            LIBSPECTRUM_ID_TAPE_TZX, nullptr);
  if (error != LIBSPECTRUM_ERROR_NONE) {
    return Outcome::Fail("libspectrum cannot read the TZX file (its error " +
                         std::to_string(static_cast<int>(error)) + ")");
  }
  pulses = std::move(reader);
  return Outcome::Ok();
}

Outcome TzxPulses::Rewind() {
  if (libspectrum_tape_nth_block(m_tape->m_tape, 0) != LIBSPECTRUM_ERROR_NONE) {
    return Outcome::Fail("libspectrum cannot go back to the start of the TZX file");
  }
  m_steps = 0;
  m_pending = 0;
  m_level = -kTapeFirstLevel;
  m_ended = false;
  return Outcome::Ok();
}

Outcome TzxPulses::Read(std::span<FilePulse> out, size_t& got) {
  got = 0;
  while (got < out.size() && !m_ended) {
    if (++m_steps > m_mostSteps) {
      return Outcome::Fail("the TZX file plays for more than " + std::to_string(m_mostSteps) +
                           " pulses (a loop or a jump that never ends?)");
    }
    libspectrum_dword ticks = 0;
    int flags = 0;
    if (libspectrum_tape_get_next_edge(&ticks, &flags, m_tape->m_tape) != LIBSPECTRUM_ERROR_NONE) {
      return Outcome::Fail("libspectrum cannot play the TZX file on after " +
                           std::to_string(m_steps) + " pulses");
    }
    m_ended = (flags & LIBSPECTRUM_TAPE_FLAGS_TAPE) != 0;
    m_pending += ticks;
    if ((flags & LIBSPECTRUM_TAPE_FLAGS_NO_EDGE) != 0) continue;
    // The pulse ends with this edge; one without length only turns the level.
    if (m_pending > 0) out[got++] = FilePulse{m_level, m_pending};
    m_pending = 0;
    if ((flags & LIBSPECTRUM_TAPE_FLAGS_LEVEL_LOW) != 0) {
      m_level = -1;
    } else if ((flags & LIBSPECTRUM_TAPE_FLAGS_LEVEL_HIGH) != 0) {
      m_level = +1;
    } else {
      m_level = -m_level;
    }
  }
  if (m_ended && m_pending > 0 && got < out.size()) {
    out[got++] = FilePulse{m_level, m_pending};
    m_pending = 0;
  }
  return Outcome::Ok();
}

}  // namespace tavlin
