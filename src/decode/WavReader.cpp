// The buffered reader of a recording: one 128 KB buffer, refilled when the
// read position leaves it.

#include "decode/WavReader.h"

#include <algorithm>
#include <filesystem>

namespace tavlin {

namespace {

bool SeekFile(std::FILE* file, int64_t offset) {
#ifdef _WIN32
  return _fseeki64(file, offset, SEEK_SET) == 0;
#else
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

int64_t FileLength(std::FILE* file) {
#ifdef _WIN32
  if (_fseeki64(file, 0, SEEK_END) != 0) return -1;
  return _ftelli64(file);
#else
  if (fseeko(file, 0, SEEK_END) != 0) return -1;
  return static_cast<int64_t>(ftello(file));
#endif
}

}  // namespace

WavReader::WavReader() = default;

WavReader::~WavReader() {
  Close();
}

bool WavReader::Open(const std::string& path) {
  Close();
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  const int64_t length = FileLength(file);
  if (length < 0) {
    std::fclose(file);
    return false;
  }
  if (!m_buffer) m_buffer = std::make_unique<std::array<uint8_t, kBufferBytes>>();
  m_file = file;
  m_length = length;
  m_data = m_buffer->data();
  return true;
}

bool WavReader::Open(const RecordingSource& recording) {
  if (recording.m_image.empty()) return Open(std::string(recording.m_path));
  // The image stands for the file: one that has gone cannot be read.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(recording.m_path, ec)) return false;
  OpenMemory(recording.m_image);
  return true;
}

void WavReader::OpenMemory(std::span<const uint8_t> bytes, int64_t firstOffset) {
  Close();
  m_memory = true;
  m_memoryStart = std::max<int64_t>(firstOffset, 0);
  m_data = bytes.data();
  m_bufferStart = m_memoryStart;
  m_length = m_memoryStart + static_cast<int64_t>(bytes.size());
  m_available = static_cast<int64_t>(bytes.size());
}

void WavReader::Close() {
  if (m_file != nullptr) std::fclose(m_file);
  m_file = nullptr;
  m_memory = false;
  m_memoryStart = 0;
  m_data = nullptr;
  m_length = 0;
  m_bufferStart = 0;
  m_available = 0;
  m_index = 0;
}

void WavReader::Seek(int64_t position) {
  position = std::max<int64_t>(position, 0);
  if (m_memory) {  // the whole block is the buffer
    m_index = std::max<int64_t>(position - m_memoryStart, 0);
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
  if (m_file == nullptr) return;
  if (!SeekFile(m_file, m_bufferStart)) return;
  const int64_t wanted = std::min<int64_t>(kBufferBytes, m_length - m_bufferStart);
  if (wanted <= 0) return;
  m_available = static_cast<int64_t>(std::fread(m_buffer->data(), 1, wanted, m_file));
}

bool WavReader::LoadAtPosition() {
  if (m_memory || AtEnd()) return false;
  m_bufferStart = Position();
  Fill();
  if (m_available == 0) {
    // The file could not be read on: it ends here for us.
    m_length = m_bufferStart;
    return false;
  }
  return true;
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
  if (offset < FirstOffset() || offset >= m_length) return -1;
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
