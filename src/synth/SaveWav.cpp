// The WAV writer: a FIAD as the tape image the computer reads back, every
// bit one 32-sample cell taken from the recognition wave table.
#include "synth/SaveWav.h"

#include <array>
#include <cstring>

#include "core/AtomicFile.h"
#include "decode/WaveTables.h"
#include "tape/TapeState.h"

namespace tavlin {

namespace {


int DivideRoundingUp(int numerator, int denominator) {
  const int quotient = numerator / denominator;
  return numerator % denominator > 0 ? quotient + 1 : quotient;
}

// Writes cells into a fixed buffer and hands it to the sink when full. A
// zero bit is one half-cycle over the whole cell and turns the level over; a
// one bit is a whole cycle that ends where it started.
class CellWriter {
 public:
  CellWriter(const Templates& templates, const WavSink& sink) : m_sink(sink) {
    for (int row = 1; row <= 4; ++row) {
      for (int i = 0; i < kCellSamples; ++i) {
        m_rows[row - 1][i] = static_cast<uint8_t>(templates.m_recognition[row][i + 1]);
      }
    }
  }

  void ZeroBit() {
    Cell(m_polarity > 0 ? 1 : 2);
    m_polarity = -m_polarity;
  }
  void OneBit() { Cell(m_polarity > 0 ? 3 : 4); }
  // Most significant bit first; only the first eight digits go on tape.
  void Byte(int value) {
    const std::string digits = BinaryText8(static_cast<int16_t>(value));
    for (int i = 0; i < 8; ++i) digits[i] == '0' ? ZeroBit() : OneBit();
  }
  void Flush() {
    if (m_used > 0) m_sink(std::span<const uint8_t>(m_buffer.data(), m_used));
    m_used = 0;
  }

 private:
  void Cell(int row) {
    if (m_used + kCellSamples > m_buffer.size()) Flush();
    std::memcpy(m_buffer.data() + m_used, m_rows[row - 1].data(), kCellSamples);
    m_used += kCellSamples;
  }

  const WavSink& m_sink;
  std::array<std::array<uint8_t, kCellSamples>, 4> m_rows{};  // rows 1..4 as samples
  int m_polarity = +1;  // WavPolarity: the half of the cycle the next cell starts with
  std::array<uint8_t, 1024 * kCellSamples> m_buffer{};
  size_t m_used = 0;
};

// The tape announces its record count in one byte: a longer file would be
// read back by the computer as a file of the count's low bits.
Outcome CheckTapeRecordCount(int records) {
  if (records <= kMaxTapeRecords) return Outcome::Ok();
  return Outcome::Fail("This FIAD needs " + std::to_string(records) +
                       " records, but a tape can announce at most 255; no recording was "
                       "written.");
}

}  // namespace

int WavRecordCount(const FiadSlot& slot) {
  const bool tifiles = IsTifilesHeader(slot);
  const int sectors = HeaderOf(slot).SectorsLowByte(tifiles);
  const int eofOffset = HeaderOf(slot).EofOffset(tifiles);
  int records = DivideRoundingUp(256 * sectors - (256 - eofOffset), 64);
  if (eofOffset == 0) records += 4;
  return records < 0 ? 0 : records;
}

int64_t WavFileLength(int records) {
  return kWavHeaderBytes + kLeaderSamples + int64_t{kRecordSamples} * records;
}

std::string WavPathWithExtension(const std::string& path) {
  const auto endsWith = [&path](const char* ending) {
    const std::string_view e(ending);
    return path.size() >= e.size() && path.compare(path.size() - e.size(), e.size(), e) == 0;
  };
  if (endsWith(".wav") || endsWith(".WAV")) return path;
  return path + ".wav";
}

std::string BinaryText8(int16_t value) {
  std::string digits;
  unsigned v = value < 0 ? 0u : static_cast<unsigned>(value);
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + (v & 1)));
    v >>= 1;
  } while (v != 0);
  if (digits.size() < 8) digits.insert(0, 8 - digits.size(), '0');
  return digits;
}

Outcome StreamWav(const TuningSettings& settings, const FiadSlot& slot, const WavSink& sink,
                  const WavProgress& progress) {
  const int records = WavRecordCount(slot);
  if (Outcome fits = CheckTapeRecordCount(records); !fits) return fits;
  // The rows as the wave table holds them, without a conversion's scaling.
  Templates templates;
  LoadTemplates(settings, templates);

  const uint32_t samples = static_cast<uint32_t>(WavFileLength(records) - kWavHeaderBytes);
  sink(Pcm8MonoWavHeader(kSampleRate, samples));

  CellWriter cells(templates, sink);
  for (int i = 0; i < kLeaderBytes; ++i) cells.Byte(0);
  cells.Byte(kDataMark);
  cells.Byte(records);
  cells.Byte(records);
  const int maximum = 64 * records;
  for (int r = 1; r <= records; ++r) {
    if (progress) progress(64 * (r - 1) + 1, maximum);
    // Data byte k (1..64) of record r is at header offset 128 + 64 (r - 1) + k - 1.
    const int first = kSlotFirstData + kRecordBytes * (r - 1);
    int sum = 0;
    for (int k = 0; k < kRecordBytes; ++k) sum += slot.m_entries[first + k] & 0xFF;
    for (int copy = 0; copy < kRecordCopies; ++copy) {
      for (int i = 0; i < kGapBytes; ++i) cells.Byte(0);
      cells.Byte(kDataMark);
      for (int k = 0; k < kRecordBytes; ++k) cells.Byte(slot.m_entries[first + k] & 0xFF);
      cells.Byte(TapeChecksum(sum));
    }
  }
  cells.Flush();
  return Outcome::Ok();
}

Outcome SaveWav(const TuningSettings& settings, const FiadSlot& slot, const std::string& path,
                const WavProgress& progress) {
  if (WavRecordCount(slot) > kMaxTapeRecords) {
    return StreamWav(
        settings, slot, [](std::span<const uint8_t>) {}, progress);
  }
  AtomicFile file;
  if (Outcome opened = file.Open(path); !opened) return opened;
  const Outcome streamed = StreamWav(
      settings, slot, [&file](std::span<const uint8_t> bytes) { file.Write(bytes); }, progress);
  if (!streamed) return streamed;
  return file.Commit();
}

}  // namespace tavlin
