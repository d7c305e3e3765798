// The writer of recordings in memory, over libsndfile's virtual I/O.

#include "audio/AudioWriter.h"

#include <string>

#include "audio/MemoryIo.h"

namespace tavlin {

AudioWriter::AudioWriter() = default;

AudioWriter::~AudioWriter() {
  // Closes a recording that was never finished; its bytes are dropped with the writer.
  if (m_file != nullptr) sf_close(m_file);
}

Outcome AudioWriter::Open(int format, int rate, int channels, size_t reserveBytes) {
  // An unfinished recording is closed before its bytes and I/O are replaced, because libsndfile
  // may still write through them while closing.
  if (m_file != nullptr) sf_close(m_file);
  m_bytes.clear();
  m_bytes.reserve(reserveBytes);
  m_io = std::make_unique<MemoryIo>(m_bytes);
  SF_INFO info{};
  info.format = format;
  info.samplerate = rate;
  info.channels = channels;
  m_file = m_io->Open(SFM_WRITE, info);
  if (m_file == nullptr) {
    return Outcome::Fail(std::string("The recording cannot be written: ") + sf_strerror(nullptr));
  }
  m_channels = channels;
  // Floats a shade over 1 are clipped, not wrapped round, in integer formats.
  sf_command(m_file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  return Outcome::Ok();
}

Outcome AudioWriter::SetCompressionLevel(double level) {
  if (m_file == nullptr) return Outcome::Fail("No recording is being written.");
  if (sf_command(m_file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof(level)) != SF_TRUE) {
    return Outcome::Fail("This format has no compression level.");
  }
  return Outcome::Ok();
}

// libsndfile returns the number of frames it took, so a shortfall is a failure and the handle
// holds the reason.
Outcome AudioWriter::Written(int64_t frames, int64_t wrote) {
  if (wrote == frames) return Outcome::Ok();
  return Outcome::Fail(std::string("The recording cannot be written: ") + sf_strerror(m_file));
}

Outcome AudioWriter::Write(std::span<const float> frames) {
  if (m_file == nullptr) return Outcome::Fail("No recording is being written.");
  // The span is interleaved and counted in whole frames: 8 values in stereo are 4 frames.
  const int64_t count = static_cast<int64_t>(frames.size()) / m_channels;
  return Written(count, sf_writef_float(m_file, frames.data(), count));
}

Outcome AudioWriter::Write(std::span<const int16_t> frames) {
  if (m_file == nullptr) return Outcome::Fail("No recording is being written.");
  const int64_t count = static_cast<int64_t>(frames.size()) / m_channels;
  return Written(count, sf_writef_short(m_file, frames.data(), count));
}

Outcome AudioWriter::Finish(std::vector<uint8_t>& bytes) {
  if (m_file == nullptr) return Outcome::Fail("No recording is being written.");
  // The close comes before the bytes are taken, since it flushes the encoder and completes the
  // header. The handle is cleared even when closing fails, so that the destructor doesn't close it
  // again.
  const int closed = sf_close(m_file);
  m_file = nullptr;
  if (closed != 0) {
    return Outcome::Fail(std::string("The recording cannot be written: ") +
                         sf_error_number(closed));
  }
  bytes = std::move(m_bytes);
  // A moved-from vector has no specified content, so it is set to empty explicitly.
  m_bytes = {};
  m_io.reset();
  return Outcome::Ok();
}

}  // namespace tavlin
