// Tape model pulses placed on a file's clock.
#include "tapefile/PulseSource.h"

#include <algorithm>
#include <vector>

namespace tavlin {

Outcome CopyToSink(ByteSource& bytes, const ByteSink& sink) {
  std::vector<uint8_t> chunk(65536);
  for (int64_t at = 0; at < bytes.Length();) {
    const size_t n = static_cast<size_t>(std::min<int64_t>(bytes.Length() - at, chunk.size()));
    if (Outcome read = bytes.ReadAt(at, std::span<uint8_t>(chunk.data(), n)); !read) return read;
    sink(std::span<const uint8_t>(chunk.data(), n));
    at += static_cast<int64_t>(n);
  }
  return Outcome::Ok();
}

ModelPulses::ModelPulses(const TapeModel& model, int64_t ticksPerSecond)
    : m_model(model), m_rate(ticksPerSecond) {
  Rewind();
}

Outcome ModelPulses::Read(std::span<FilePulse> out, size_t& got) {
  got = 0;
  while (got < out.size()) {
    const size_t want = std::min(out.size() - got, m_buffer.size());
    const size_t n = m_pulses->Read(std::span<TapePulse>(m_buffer.data(), want));
    for (size_t i = 0; i < n; ++i) {
      const int64_t start = TapeTick(m_halfCells, m_rate);
      m_halfCells += m_buffer[i].m_halfCells;
      out[got++] = FilePulse{m_buffer[i].m_level, TapeTick(m_halfCells, m_rate) - start};
    }
    if (n < want) break;
  }
  return Outcome::Ok();
}

Outcome ModelPulses::Rewind() {
  m_pulses.reset();
  m_cells = std::make_unique<TapeCellStream>(m_model);
  m_pulses = std::make_unique<TapePulseStream>(*m_cells);
  m_halfCells = 0;
  return Outcome::Ok();
}

}  // namespace tavlin
