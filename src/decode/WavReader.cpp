// The buffered reader of a recording: one 128 KB buffer, refilled when the
// read position leaves it.

#include "decode/WavReader.h"

#include <algorithm>
#include <filesystem>

namespace tavlin {

WavReader::WavReader() = default;

WavReader::~WavReader() {
  Close();
}

bool WavReader::Open(const std::string& path) {
  Close();
  std::unique_ptr<FileByteSource> file;
  if (!FileByteSource::Open(path, file)) return false;
  Open(std::move(file));
  return true;
}

bool WavReader::Open(const RecordingSource& recording) {
  if (!recording.m_image) return Open(std::string(recording.m_path));
  // The image stands for the file: one that has gone cannot be read.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(recording.m_path, ec)) return false;
  Open(recording.m_image);
  return true;
}

void WavReader::Open(std::shared_ptr<ByteSource> source) {
  Close();
  if (const std::span<const uint8_t> bytes = source->InMemory(); !bytes.empty()) {
    OpenMemory(bytes);
    m_source = std::move(source);  // kept alive while its bytes are walked
    return;
  }
  // Filled before it is read: no need to zero it first.
  if (!m_buffer) m_buffer = std::make_unique_for_overwrite<std::array<uint8_t, kBufferBytes>>();
  m_length = source->Length();
  m_source = std::move(source);
  m_data = m_buffer->data();
}

void WavReader::OpenMemory(std::span<const uint8_t> bytes) {
  Close();
  m_memory = true;
  m_data = bytes.data();
  m_bufferStart = 0;
  m_length = static_cast<int64_t>(bytes.size());
  m_available = static_cast<int64_t>(bytes.size());
}

void WavReader::Close() {
  m_source.reset();
  m_error.clear();
  m_memory = false;
  m_data = nullptr;
  m_length = 0;
  m_bufferStart = 0;
  m_available = 0;
  m_index = 0;
}

void WavReader::Seek(int64_t position) {
  position = std::max<int64_t>(position, 0);
  if (m_memory) {  // the whole block is the buffer
    m_index = position;
    return;
  }
  if (position >= m_bufferStart && position <= m_bufferStart + m_available) {
    m_index = position - m_bufferStart;
    return;
  }
  // Outside the buffer: the next read loads it from here.
  m_bufferStart = position;
  m_available = 0;
  m_index = 0;
}

void WavReader::Fill() {
  m_available = 0;
  m_index = 0;
  if (m_source == nullptr) return;
  const int64_t wanted = std::min<int64_t>(kBufferBytes, m_length - m_bufferStart);
  if (wanted <= 0) return;
  size_t read = 0;
  const Outcome complete = m_source->Read(
      m_bufferStart, std::span<uint8_t>(m_buffer->data(), static_cast<size_t>(wanted)), read);
  m_available = static_cast<int64_t>(read);
  if (!complete) {
    // The recording ends where the read failed, and the run reports why.
    m_error = complete.Message();
    m_length = m_bufferStart + m_available;
  }
}

bool WavReader::LoadAtPosition() {
  if (m_memory || AtEnd()) return false;
  m_bufferStart = Position();
  Fill();
  return m_available > 0;
}

uint8_t WavReader::ReadByteSlow() {
  if (!LoadAtPosition()) return 0;
  return m_data[m_index++];
}

std::span<const uint8_t> WavReader::Ahead(int64_t most) {
  if (m_index >= m_available && !LoadAtPosition()) return {};
  const int64_t count = std::clamp<int64_t>(most, 0, m_available - m_index);
  return {m_data + m_index, static_cast<size_t>(count)};
}

int WavReader::ByteAt(int64_t offset) {
  if (offset < 0 || offset >= m_length) return -1;
  Seek(offset);
  if (AtEnd()) return -1;
  return ReadByte();
}

int64_t FindDataStart(WavReader& wav) {
  constexpr int64_t kFirstTagPosition = 36;  // 1-based positions searched for "data"
  constexpr int64_t kLastTagPosition = 1000;
  constexpr int64_t kTagToSamples = 10;  // DataStart is the tag's position + 10
  int64_t found = kFirstTagPosition;
  for (int64_t p = kFirstTagPosition; p <= kLastTagPosition; ++p) {
    if (wav.ByteAt(p - 1) == 'd' && wav.ByteAt(p) == 'a' && wav.ByteAt(p + 1) == 't' &&
        wav.ByteAt(p + 2) == 'a') {
      found = p;
      break;
    }
  }
  return found + kTagToSamples;
}

}  // namespace tavlin
