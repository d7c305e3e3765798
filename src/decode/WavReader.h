#pragma once
// Reads a recording through a fixed buffer, so that a long tape never has to
// fit in memory: one byte at a time, or a stretch of bytes straight from the
// buffer. The read position (the offset of the next byte) is known at every
// sample, and the tape layer may move it back to read a stretch again. The
// bytes come from a file, from any byte source (the tape image of a recording
// of another format), or from a block already in memory, which is walked
// without copying (the fuzz target and the tests use that).
//
// A read that fails (a disk error, a file cut short while it is read) ends
// the recording where it failed, and Error() says what happened and where.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/ByteSource.h"

namespace tavlin {

// A recording as a run reads it: the file at `m_path`, or, for a recording of
// another format, its 8-bit tape image (the file must still be there).
struct RecordingSource {
  std::string_view m_path;
  std::shared_ptr<ByteSource> m_image;
};

class WavReader {
 public:
  static constexpr int64_t kBufferBytes = 131072;

  WavReader();
  ~WavReader();
  WavReader(const WavReader&) = delete;
  WavReader& operator=(const WavReader&) = delete;

  // Opens a file for reading; false when it cannot be opened.
  bool Open(const std::string& path);
  bool Open(const RecordingSource& recording);
  // Reads through `source` (a source in memory is walked without copying).
  void Open(std::shared_ptr<ByteSource> source);
  // Reads from `bytes`, which must outlive the reader's use of them.
  void OpenMemory(std::span<const uint8_t> bytes);
  void Close();
  bool IsOpen() const { return m_source != nullptr || m_memory; }

  // Why a read failed, with its offset ("Cannot read byte 1234 of the file:
  // Input/output error."); empty while every read succeeded. The recording
  // then ends at the first byte that could not be read.
  const std::string& Error() const { return m_error; }

  int64_t Length() const { return m_length; }
  // The offset of the next byte ReadByte returns.
  int64_t Position() const { return m_bufferStart + m_index; }
  bool AtEnd() const { return Position() >= m_length; }

  // Moves the read position, as a file's would move: a position past the end
  // is kept (the reader is then at its end). Negative positions count as 0.
  void Seek(int64_t position);

  // The byte at the read position, then the position moves on by one. Only
  // call it while !AtEnd(); when the read fails there, it gives 0, the
  // position stays and the reader is at its end (Error() says why).
  uint8_t ReadByte() {
    if (m_index < m_available) [[likely]] {
      return m_data[m_index++];
    }
    return ReadByteSlow();
  }

  // Up to `most` bytes from the read position on, as they lie in the buffer or
  // the memory block (the buffer is loaded first when the read position has
  // left it). Fewer at the buffer's end; none at the end of the file.
  // The read position stays; Skip moves it over the bytes that were used.
  // The bytes stay valid until the next call that reads, seeks or closes.
  std::span<const uint8_t> Ahead(int64_t most);
  // Moves the read position on by `count` bytes of the last Ahead.
  void Skip(int64_t count) { m_index += count; }

  // The byte at `offset`, or -1 beyond the file. The read position moves to
  // offset + 1 (or stays at the end).
  int ByteAt(int64_t offset);

 private:
  uint8_t ReadByteSlow();
  bool LoadAtPosition();  // false when nothing more can be read
  void Fill();            // loads the buffer from m_bufferStart

  std::shared_ptr<ByteSource> m_source;
  std::string m_error;
  bool m_memory = false;
  const uint8_t* m_data = nullptr;  // the buffer, or the memory block
  int64_t m_length = 0;
  int64_t m_bufferStart = 0;  // file offset of m_data[0]
  int64_t m_available = 0;    // valid bytes at m_data
  int64_t m_index = 0;        // next byte within m_data
  std::unique_ptr<std::array<uint8_t, kBufferBytes>> m_buffer;
};

// The 1-based position of the first sample's byte plus one: 10 after the first
// letter of a "data" tag at offsets 35..1002, or 46 when there is none.
int64_t FindDataStart(WavReader& wav);

}  // namespace tavlin
