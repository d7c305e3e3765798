// The tape model: a file's bytes in the order they go on tape, and the cells
// of a whole tape produced a chunk at a time.
#include "tape/TapeModel.h"

#include <algorithm>
#include <cmath>

namespace tavlin {

int TapeFile::Records() const {
  return static_cast<int>((m_data.size() + kRecordBytes - 1) / kRecordBytes);
}

uint8_t TapeFile::FirstCount() const {
  return m_firstCount.value_or(static_cast<uint8_t>(Records() & 0xFF));
}

uint8_t TapeFile::SecondCount() const {
  return m_secondCount.value_or(static_cast<uint8_t>(Records() & 0xFF));
}

uint8_t TapeFile::DataByte(int record, int byte) const {
  const size_t index = static_cast<size_t>(record - 1) * kRecordBytes + (byte - 1);
  return index < m_data.size() ? m_data[index] : 0;
}

uint8_t TapeFile::Checksum(int record) const {
  int sum = 0;
  for (int byte = 1; byte <= kRecordBytes; ++byte) sum += DataByte(record, byte);
  return static_cast<uint8_t>(TapeChecksum(sum));
}

uint8_t TapeFile::ByteAt(int64_t index) const {
  if (index < m_leaderBytes) return 0;
  if (index == m_leaderBytes) return kDataMark;
  if (index == m_leaderBytes + 1) return FirstCount();
  if (index == m_leaderBytes + 2) return SecondCount();
  const int64_t copyByte = index - TapeHeadBytes(m_leaderBytes);
  const int record = static_cast<int>(copyByte / kTapeRecordBytes) + 1;
  const int at = static_cast<int>(copyByte % kTapeCopyBytes);  // gap, mark, data, checksum
  if (at < kGapBytes) return 0;
  if (at == kGapBytes) return kDataMark;
  if (at <= kGapBytes + kRecordBytes) return DataByte(record, at - kGapBytes);
  return Checksum(record);
}

int64_t TapeModel::FileStart(size_t file) const {
  int64_t cell = m_leadInCells;
  for (size_t i = 0; i < file && i < m_files.size(); ++i) {
    cell += m_files[i].Cells();
    if (i + 1 < m_files.size()) cell += m_pauseCells;
  }
  return cell;
}

int64_t TapePauseCells(double seconds) {
  return seconds > 0 ? std::llround(seconds * kCellsPerSecond) : 0;
}

TapeCellStream::TapeCellStream(const TapeModel& model)
    : m_model(model), m_leadIn(model.m_leadInCells), m_length(model.Cells()) {}

size_t TapeCellStream::Read(std::span<TapeCell> out) {
  const std::vector<TapeFile>& files = m_model.m_files;
  size_t n = std::min<size_t>(static_cast<size_t>(m_leadIn), out.size());
  std::fill_n(out.begin(), n, TapeCell::Silence);
  m_leadIn -= static_cast<int64_t>(n);
  while (n < out.size() && m_file < files.size()) {
    const TapeFile& file = files[m_file];
    const int64_t cells = file.Cells();
    if (m_inFile < cells) {
      // Most significant bit first.
      const unsigned byte = file.ByteAt(m_inFile / kBitsPerByte);
      for (int bit = static_cast<int>(m_inFile % kBitsPerByte);
           bit < kBitsPerByte && n < out.size(); ++bit, ++m_inFile) {
        out[n++] = (byte >> (kBitsPerByte - 1 - bit)) & 1u ? TapeCell::One : TapeCell::Zero;
      }
      continue;
    }
    const int64_t pause = m_file + 1 < files.size() ? m_model.m_pauseCells : 0;
    const int64_t silent =
        std::min<int64_t>(cells + pause - m_inFile, static_cast<int64_t>(out.size() - n));
    std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(n), silent, TapeCell::Silence);
    n += static_cast<size_t>(silent);
    m_inFile += silent;
    if (m_inFile >= cells + pause) {
      ++m_file;
      m_inFile = 0;
    }
  }
  m_position += static_cast<int64_t>(n);
  return n;
}

size_t TapeCellSpan::Read(std::span<TapeCell> out) {
  const size_t n = std::min(out.size(), m_cells.size());
  std::copy_n(m_cells.begin(), n, out.begin());
  m_cells = m_cells.subspan(n);
  return n;
}

}  // namespace tavlin
