#include "debug/DebugData.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <span>

#include "core/AtomicFile.h"
#include "debug/DebugCapture.h"
#include "tape/TapeState.h"

namespace tavlin {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr std::string_view kLineEnd = "\r\n";

void AppendHexByte(std::string& text, int value) {
  text.push_back(kHexDigits[(value >> 4) & 0x0F]);
  text.push_back(kHexDigits[value & 0x0F]);
}

// 64 bytes as 128 hex digits, starting at entry `first` of `bytes`.
template <size_t N>
void AppendHexRun(std::string& text, const std::array<int16_t, N>& bytes, int first) {
  for (int i = 0; i < kRecordBytes; ++i) AppendHexByte(text, bytes[first + i]);
}

int HexValue(char c) {
  return c <= '9' ? c - '0' : c - 'A' + 10;
}

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Reads a debug data text one character at a time, so that a file of any size
// is read without holding it whole. Lines end with CR LF, LF or CR.
class DebugDataReader {
 public:
  explicit DebugDataReader(DebugCapture& capture) : m_capture(capture) {}

  bool Done() const { return m_done; }
  int BytesRead() const { return m_bytesRead; }

  void Feed(std::string_view chunk) {
    for (char c : chunk) {
      if (m_done) return;
      if (c == '\n' && m_afterCr) {  // the LF of a CR LF pair
        m_afterCr = false;
        continue;
      }
      m_afterCr = false;
      if (c == '\r' || c == '\n') {
        m_afterCr = c == '\r';
        EndLine();
      } else {
        LineChar(c);
      }
    }
  }

  // The last line may lack its ending.
  void Finish() {
    if (!m_done && m_lineLength > 0) EndLine();
  }

 private:
  enum class LineKind { Undecided, Comment, RecordLine, Data };

  static constexpr std::string_view kRecordTag = "[RECORD";  // compared in upper case
  static constexpr int kPrefixLength = 11;  // a record line's number stands at 9..11

  void LineChar(char c) {
    ++m_lineLength;
    switch (m_kind) {
      case LineKind::Comment:
        return;
      case LineKind::Data:
        DataChar(c);
        return;
      case LineKind::RecordLine:
        if (m_prefixLength < kPrefixLength) m_prefix[m_prefixLength++] = c;
        return;
      case LineKind::Undecided:
        break;
    }
    m_prefix[m_prefixLength++] = c;
    if (m_prefixLength == 1 && c == ';') {
      m_kind = LineKind::Comment;
    } else if (Upper(c) != kRecordTag[m_prefixLength - 1]) {
      BeginData();
    } else if (m_prefixLength == static_cast<int>(kRecordTag.size())) {
      m_kind = LineKind::RecordLine;
    }
  }

  // The line is a data line: the characters held so far are its first ones.
  void BeginData() {
    m_kind = LineKind::Data;
    if (m_record == 0) m_record = 1;
    for (int i = 0; i < m_prefixLength && !m_done; ++i) DataChar(m_prefix[i]);
  }

  void DataChar(char c) {
    if (m_dataEnded || m_done) return;
    c = Upper(c);
    if (c == ';') {
      m_dataEnded = true;
      return;
    }
    const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    if (!hex) return;
    m_pending[m_pendingCount++] = c;
    if (m_pendingCount < 2) return;
    m_capture.m_recordBytes[m_record][m_column] =
        static_cast<int16_t>(HexValue(m_pending[0]) * 16 + HexValue(m_pending[1]));
    m_capture.m_recordState[m_record] = RecordState::Unknown;
    ++m_bytesRead;
    m_pendingCount = 0;
    if (++m_column > kRecordBytes) {
      m_column = 1;
      if (++m_record > kCaptureRecords) m_done = true;
    }
  }

  // A record line's number: the characters at positions 9 to 11 less a
  // trailing "]", read as a decimal number up to its first non-digit.
  void SelectRecord() {
    std::string_view field;
    if (m_prefixLength > 8) field = std::string_view(m_prefix.data() + 8, m_prefixLength - 8);
    if (!field.empty() && field.back() == ']') field.remove_suffix(1);
    size_t i = 0;
    while (i < field.size() && (field[i] == ' ' || field[i] == '\t')) ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
    int number = 0;
    while (i < field.size() && field[i] >= '0' && field[i] <= '9')
      number = number * 10 + (field[i++] - '0');
    m_record = negative ? -number : number;
    m_column = 1;
    // Record 256 is the last one a capture holds, and an export writes it.
    if (m_record < 1 || m_record > kCaptureRecords) m_done = true;
  }

  void EndLine() {
    if (m_kind == LineKind::Undecided) BeginData();  // shorter than a record tag
    if (m_kind == LineKind::RecordLine) SelectRecord();
    m_kind = LineKind::Undecided;
    m_prefixLength = 0;
    m_lineLength = 0;
    m_dataEnded = false;
  }

  DebugCapture& m_capture;
  bool m_done = false;
  bool m_afterCr = false;
  LineKind m_kind = LineKind::Undecided;
  std::array<char, kPrefixLength> m_prefix{};
  int m_prefixLength = 0;
  int m_lineLength = 0;
  bool m_dataEnded = false;  // a ";" ended the data of this line
  std::array<char, 2> m_pending{};
  int m_pendingCount = 0;  // digits waiting for their partner, across lines
  int m_record = 0;
  int m_column = 1;
  int m_bytesRead = 0;
};

}  // namespace

std::string DebugDataText(const DebugCapture& capture, const TapeState& tape) {
  const int c1 = tape.m_byteStream[kStreamCountFirst];
  const int c2 = tape.m_byteStream[kStreamCountSecond];
  const bool copies = c1 != 0 && c2 != 0;
  const int count = capture.m_capturedCount;
  std::string text;
  text.reserve(64 + static_cast<size_t>(count > 0 ? count : 0) * 420);
  if (copies) {
    text += ";Record copies :" + std::to_string(c1) + " : " + std::to_string(c2);
    text += kLineEnd;
  }
  text += ";Records Recorded :" + std::to_string(count);
  text += kLineEnd;
  for (int r = 1; r <= count && r <= kCaptureRecords; ++r) {
    text += "[Record " + std::to_string(r) + "]";
    text += kLineEnd;
    if (copies) {
      text += ';';
      AppendHexRun(text, tape.m_byteStream, StreamDataIndex(r, TapeCopy::A, 1));
      text += kLineEnd;
      text += ';';
      AppendHexRun(text, tape.m_byteStream, StreamDataIndex(r, TapeCopy::B, 1));
      text += kLineEnd;
    }
    text += ' ';
    AppendHexRun(text, capture.m_recordBytes[r], 1);
    text += kLineEnd;
  }
  return text;
}

void ReadDebugDataText(DebugCapture& capture, std::string_view text) {
  DebugDataReader reader(capture);
  reader.Feed(text);
  reader.Finish();
}

Outcome ExportDebugData(const DebugCapture& capture, const TapeState& tape,
                        const std::string& path) {
  const std::string text = DebugDataText(capture, tape);
  return WriteFileAtomically(path,
                             std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

Outcome ImportDebugData(DebugCapture& capture, const std::string& path) {
  // Only a file of a debug data file's size is read: a device or a pipe could
  // be read for ever (/dev/zero never ends a line).
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    return Outcome::Fail("Cannot read \"" + path + "\": it is not a regular file.");
  }
  const auto size = std::filesystem::file_size(path, ec);
  if (!ec && size > kMaxDebugDataBytes) {
    return Outcome::Fail("Cannot read \"" + path + "\": at " + std::to_string(size) +
                         " bytes it is too large for debug data (at most " +
                         std::to_string(kMaxDebugDataBytes) + ").");
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return Outcome::Fail("Cannot read \"" + path + "\": " + std::strerror(errno) + ".");
  }
  DebugDataReader reader(capture);
  std::array<char, kDebugImportChunkBytes> chunk;
  size_t got = 0;
  while (!reader.Done() && (got = std::fread(chunk.data(), 1, chunk.size(), file)) > 0) {
    reader.Feed(std::string_view(chunk.data(), got));
  }
  const bool failed = std::ferror(file) != 0;
  const int error = errno;
  std::fclose(file);
  reader.Finish();
  if (failed) {
    return Outcome::Fail("Cannot read \"" + path + "\": " + std::strerror(error) + ".");
  }
  // An empty file, another kind of text, an export of an empty capture: the
  // capture is as it was, and the user is told rather than left to guess.
  if (reader.BytesRead() == 0) {
    return Outcome::Fail("Nothing was read from \"" + path + "\": it holds no record bytes.");
  }
  return Outcome::Ok();
}

}  // namespace tavlin
