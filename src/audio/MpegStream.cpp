// The MPEG audio reader over libmpg123, quiet, through a byte source.
#include "audio/MpegStream.h"

#include <mpg123.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "audio/AudioText.h"

namespace tavlin {

namespace {

// A frame header: the sync bits, a layer, a bit rate and a sample rate that
// exist.
bool IsFrameHeader(const uint8_t* p) {
  return p[0] == 0xFF && (p[1] & 0xE0) == 0xE0 && ((p[1] >> 1) & 3) != 0 && (p[2] >> 4) != 15 &&
         ((p[2] >> 2) & 3) != 3;
}

// libmpg123's words for an error, without its number and final stop.
std::string Plain(int error) {
  std::string text = mpg123_plain_strerror(error);
  if (const size_t code = text.rfind(" (code "); code != std::string::npos) text.erase(code);
  while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

MpegStream::~MpegStream() {
  if (m_handle != nullptr) {
    mpg123_close(m_handle);
    mpg123_delete(m_handle);
  }
}

bool MpegStream::LooksLikeMpeg(ByteSource& bytes) {
  std::array<uint8_t, 10> head{};
  if (bytes.Length() < static_cast<int64_t>(head.size()) || !bytes.ReadAt(0, head)) return false;
  if (std::memcmp(head.data(), "ID3", 3) == 0) return true;
  return IsFrameHeader(head.data());
}

ssize_t MpegStream::ReadCallback(void* self, void* to, size_t count) {
  MpegStream& stream = *static_cast<MpegStream*>(self);
  const int64_t left = stream.m_bytes->Length() - stream.m_position;
  const size_t wanted = static_cast<size_t>(std::clamp<int64_t>(left, 0, count));
  size_t read = 0;
  const Outcome done = stream.m_bytes->Read(
      stream.m_position, std::span<uint8_t>(static_cast<uint8_t*>(to), wanted), read);
  stream.m_position += static_cast<int64_t>(read);
  if (!done && stream.m_readError.empty()) stream.m_readError = done.Message();
  return static_cast<ssize_t>(read);
}

off_t MpegStream::SeekCallback(void* self, off_t offset, int whence) {
  MpegStream& stream = *static_cast<MpegStream*>(self);
  const int64_t position =
      SeekPosition(stream.m_position, stream.m_bytes->Length(), offset, whence);
  if (position >= 0) stream.m_position = position;
  return static_cast<off_t>(position);
}

Outcome MpegStream::Open(std::shared_ptr<ByteSource> bytes, std::unique_ptr<MpegStream>& stream) {
  stream.reset(new MpegStream);
  MpegStream& s = *stream;
  s.m_bytes = std::move(bytes);
  // Harmless when done before (and nothing at all in recent versions).
  int error = mpg123_init();
  if (error == MPG123_OK) s.m_handle = mpg123_new(nullptr, &error);
  if (s.m_handle == nullptr) {
    stream.reset();
    return Outcome::Fail("The MPEG decoder cannot be set up: " + Plain(error) + ".");
  }
  // As libsndfile sets it up, and quiet: nothing is printed.
  mpg123_param(s.m_handle, MPG123_REMOVE_FLAGS, MPG123_AUTO_RESAMPLE, 1.0);
  mpg123_param(s.m_handle, MPG123_ADD_FLAGS,
               MPG123_FORCE_FLOAT | MPG123_GAPLESS | MPG123_QUIET | MPG123_NO_FRANKENSTEIN, 1.0);
  mpg123_replace_reader_handle(s.m_handle, &ReadCallback, &SeekCallback, nullptr);
  long rate = 0;
  int encoding = 0;
  if ((error = mpg123_open_handle(s.m_handle, &s)) != MPG123_OK ||
      (error = mpg123_getformat(s.m_handle, &rate, &s.m_channels, &encoding)) != MPG123_OK) {
    const std::string reason = s.ReadFailed() ? s.m_readError : Plain(mpg123_errcode(s.m_handle));
    stream.reset();
    return Outcome::Fail("The recording cannot be read: " + reason + ".");
  }
  s.m_rate = static_cast<int>(rate);
  off_t length = mpg123_length(s.m_handle);
  if (length <= 0 && mpg123_scan(s.m_handle) == MPG123_OK) length = mpg123_length(s.m_handle);
  s.m_frames = length > 0 ? static_cast<int64_t>(length) : 0;
  mpg123_format_none(s.m_handle);
  mpg123_format(s.m_handle, rate, s.m_channels, MPG123_ENC_FLOAT_32);
  mpg123_frameinfo2 info{};
  if (mpg123_info2(s.m_handle, &info) == MPG123_OK) s.m_layer = info.layer;
  return Outcome::Ok();
}

bool MpegStream::DecodeFrame() {
  off_t number = 0;
  unsigned char* audio = nullptr;
  size_t bytes = 0;
  int result = mpg123_decode_frame(m_handle, &number, &audio, &bytes);
  while (result == MPG123_NEW_FORMAT)
    result = mpg123_decode_frame(m_handle, &number, &audio, &bytes);
  if (result != MPG123_OK) {
    if (ReadFailed()) {
      m_damage = m_readError;
      m_brokeOff = true;
    } else if (result != MPG123_DONE) {
      m_damage = Plain(mpg123_errcode(m_handle));
      m_brokeOff = true;
    }
    return false;
  }
  // A frame that does not start where the one before it ended: the bytes
  // between were no MPEG audio and were skipped.
  mpg123_frameinfo2 info{};
  const off_t at = mpg123_framepos(m_handle);
  if (mpg123_info2(m_handle, &info) == MPG123_OK) {
    if (m_nextFramePos >= 0 && at > m_nextFramePos) {
      if (++m_gaps == 1) {
        m_firstGap = std::to_string(at - m_nextFramePos) +
                     " bytes that are no MPEG audio were skipped at " +
                     FixedText(static_cast<double>(m_framesRead) / m_rate, 2) + " s";
      }
      m_damage = m_firstGap + (m_gaps > 1 ? ", and at " + std::to_string(m_gaps - 1) +
                                                (m_gaps == 2 ? " place" : " places") + " after it"
                                          : "");
    }
    m_nextFramePos = at + info.framesize;
  }
  const float* samples = reinterpret_cast<const float*>(audio);
  m_pending.assign(samples, samples + bytes / sizeof(float));
  m_pendingAt = 0;
  return true;
}

size_t MpegStream::Read(float* out, size_t frames) {
  const size_t wanted = frames * static_cast<size_t>(m_channels);
  size_t done = 0;
  while (done < wanted && !m_ended) {
    if (m_pendingAt == m_pending.size() && !DecodeFrame()) {
      m_ended = true;
      break;
    }
    const size_t take = std::min(wanted - done, m_pending.size() - m_pendingAt);
    std::copy_n(m_pending.begin() + static_cast<std::ptrdiff_t>(m_pendingAt), take, out + done);
    m_pendingAt += take;
    done += take;
  }
  const size_t whole = done / static_cast<size_t>(m_channels);
  m_framesRead += static_cast<int64_t>(whole);
  return whole;
}

}  // namespace tavlin
