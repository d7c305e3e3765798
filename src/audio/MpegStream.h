#pragma once
// MPEG audio (MP3, MP2, MP1) read through libmpg123 itself rather than through
// libsndfile, so that the library says nothing on standard error: what goes
// wrong comes back as words the log and the messages show, like every other
// recording's damage. Decoded as libsndfile decodes it (32-bit floats, no
// resampling, gapless), so the samples are the same; frames that are not
// where the one before them ends mean bytes of the file were skipped as no
// MPEG audio, and that is told as damage.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/ByteSource.h"
#include "core/Outcome.h"

struct mpg123_handle_struct;

namespace tavlin {

class MpegStream {
 public:
  ~MpegStream();
  MpegStream(const MpegStream&) = delete;
  MpegStream& operator=(const MpegStream&) = delete;

  // True when the bytes start as an MPEG audio stream does (an ID3v2 tag, or
  // a frame header): what libsndfile takes for one.
  static bool LooksLikeMpeg(ByteSource& bytes);

  // Opens the stream; fails with libmpg123's reason.
  static Outcome Open(std::shared_ptr<ByteSource> bytes, std::unique_ptr<MpegStream>& stream);

  int Rate() const { return m_rate; }
  int Channels() const { return m_channels; }
  int Layer() const { return m_layer; }
  int64_t Frames() const { return m_frames; }  // as the stream announces them

  // Up to `frames` frames into `out`; 0 at the end, or when the stream cannot
  // be decoded on (Damage() says why).
  size_t Read(float* out, size_t frames);
  // Empty, or what was wrong: the error that ended the stream, or where bytes
  // were skipped.
  const std::string& Damage() const { return m_damage; }
  // The stream ended before its end because of an error.
  bool BrokeOff() const { return m_brokeOff; }
  // The file itself could not be read on.
  bool ReadFailed() const { return !m_readError.empty(); }

 private:
  MpegStream() = default;
  static ssize_t ReadCallback(void* self, void* to, size_t count);
  static off_t SeekCallback(void* self, off_t offset, int whence);
  bool DecodeFrame();  // false at the end or on an error

  mpg123_handle_struct* m_handle = nullptr;
  std::shared_ptr<ByteSource> m_bytes;
  int64_t m_position = 0;  // of the reader in the bytes
  std::string m_readError;
  int m_rate = 0;
  int m_channels = 0;
  int m_layer = 0;
  int64_t m_frames = 0;
  int64_t m_framesRead = 0;
  int64_t m_nextFramePos = -1;  // where the next frame should start
  int m_gaps = 0;
  std::string m_firstGap;
  std::string m_damage;
  bool m_brokeOff = false;
  bool m_ended = false;
  std::vector<float> m_pending;  // decoded samples not yet read
  size_t m_pendingAt = 0;
};

}  // namespace tavlin
