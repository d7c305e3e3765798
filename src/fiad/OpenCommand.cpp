// The Open command's test of a chosen file, and the command itself.
#include "fiad/OpenCommand.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/Host.h"
#include "core/Session.h"
#include "debug/Capture.h"
#include "decode/TapeSignal.h"
#include "fiad/FiadFile.h"

namespace tavlin {

namespace {

constexpr int kWavFormatPcm = 1;
constexpr int kWavFormatExtensible = 0xFFFE;

// A recording may hold any number of chunks; a file made of tiny chunks ends
// the walk here instead of making Open crawl through it.
constexpr int kMaxChunks = 4096;

uint32_t Little32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
int Little16(const uint8_t* p) {
  return p[0] | p[1] << 8;
}

bool IsChunkId(const uint8_t* p) {
  for (int i = 0; i < 4; ++i) {
    if (p[i] < 32 || p[i] > 126) return false;
  }
  return true;
}

class FileReader {
 public:
  FileReader(std::ifstream& in, int64_t length) : m_in(in), m_length(length) {}
  int64_t Length() const { return m_length; }
  // Reads `count` bytes at `offset`; false when the file does not hold them.
  bool Read(int64_t offset, uint8_t* to, int64_t count) {
    if (offset < 0 || count < 0 || offset + count > m_length) return false;
    m_in.clear();
    m_in.seekg(offset);
    m_in.read(reinterpret_cast<char*>(to), count);
    return m_in.gcount() == count;
  }

 private:
  std::ifstream& m_in;
  int64_t m_length;
};

// Walks the chunks of a RIFF WAVE file for "fmt " and "data", wherever they
// stand. The RIFF size field is not trusted: some recorders write it wrong.
void ReadWavFormat(FileReader& file, OpenResult& result) {
  std::array<uint8_t, 12> riff{};
  if (!file.Read(0, riff.data(), 12)) return;
  if (std::memcmp(riff.data(), "RIFF", 4) != 0 || std::memcmp(riff.data() + 8, "WAVE", 4) != 0) {
    return;
  }
  result.m_isRiffWave = true;
  bool haveFormat = false;
  bool haveData = false;
  int64_t at = 12;
  for (int chunks = 0; chunks < kMaxChunks && !(haveFormat && haveData); ++chunks) {
    std::array<uint8_t, 8> head{};
    if (!file.Read(at, head.data(), 8)) break;
    if (!IsChunkId(head.data()) && at > 12) {
      // A writer that did not pad an odd-sized chunk: try one byte back.
      if (!file.Read(at - 1, head.data(), 8) || !IsChunkId(head.data())) break;
      --at;
    }
    const int64_t size = Little32(head.data() + 4);
    const int64_t body = at + 8;
    if (!haveFormat && std::memcmp(head.data(), "fmt ", 4) == 0 && size >= 16) {
      std::array<uint8_t, 40> format{};
      const int64_t wanted = std::min<int64_t>(size, 40);
      if (!file.Read(body, format.data(), wanted)) break;
      haveFormat = true;
      result.m_formatTag = Little16(format.data());
      result.m_channels = Little16(format.data() + 2);
      result.m_sampleRate = Little32(format.data() + 4);
      result.m_blockAlign = Little16(format.data() + 12);
      result.m_bitsPerSample = Little16(format.data() + 14);
      // WAVE_FORMAT_EXTENSIBLE names its real format in the first two bytes
      // of its sub-format GUID.
      if (result.m_formatTag == kWavFormatExtensible && wanted >= 26) {
        result.m_formatTag = Little16(format.data() + 24);
      }
    } else if (!haveData && std::memcmp(head.data(), "data", 4) == 0) {
      haveData = true;
      // A size field beyond the end of the file counts only what is there.
      result.m_dataBytes = std::min(size, file.Length() - body);
    }
    at = body + size + (size & 1);
  }
  if (!haveFormat) return;
  if (result.m_sampleRate > 0 && result.m_blockAlign > 0) {
    result.m_seconds = static_cast<double>(result.m_dataBytes / result.m_blockAlign) /
                       static_cast<double>(result.m_sampleRate);
  }
}

bool IsTapeRecording(const OpenResult& r) {
  return r.m_formatTag == kWavFormatPcm && r.m_channels == 1 && r.m_sampleRate == kSampleRate &&
         r.m_bitsPerSample == 8 && r.m_blockAlign == 1;
}

std::string DescribeWav(const OpenResult& r) {
  if (r.m_formatTag == 0) return "a RIFF WAVE file without a format chunk";
  std::string text = "a WAV of " + std::to_string(r.m_bitsPerSample) + "-bit, " +
                     std::to_string(r.m_sampleRate) + " Hz, " + std::to_string(r.m_channels) +
                     (r.m_channels == 1 ? " channel" : " channels");
  if (r.m_formatTag != kWavFormatPcm) text += ", format " + std::to_string(r.m_formatTag);
  return text + "; recordings must be 8-bit, 44100 Hz, mono PCM";
}

// Why a file of `bytes` is not a FIAD, in one line.
std::string DescribeNotFiad(std::span<const uint8_t> bytes, int64_t length) {
  if (length < kFiadMinLength) {
    return std::to_string(length) + " bytes is too short for a FIAD (a 128-byte header and data)";
  }
  if (length > kFiadMaxLength) {
    return std::to_string(length) + " bytes is too long for a FIAD (at most " +
           std::to_string(kFiadMaxLength) + " bytes)";
  }
  const std::string lead = LeadText(bytes);
  const int dataLength = static_cast<int>(length) - kHeaderBytes;
  std::string text;
  if (lead.size() >= 8 && lead.compare(1, 7, "TIFILES") == 0) {
    text = "the TIFILES header counts " + std::to_string(bytes[9]) +
           " sectors where the length gives " + std::to_string((dataLength + 255) / 256) + "; ";
  }
  if (lead.empty()) return text + "the header does not start with a TI file name";
  return text + "the header counts " + std::to_string(bytes[15]) +
         " sectors (byte 15) where the length gives " + std::to_string(dataLength / 256);
}

OpenResult Unreadable(OpenResult result, const std::string& reason) {
  result.m_kind = OpenKind::Unreadable;
  result.m_message = kFileAccessError;
  result.m_reason = reason;
  return result;
}

}  // namespace

OpenResult TestOpenFile(FiadList& list, const std::string& path) {
  OpenResult result;
  result.m_fileName = std::filesystem::path(path).filename().string();

  // Only a regular file is opened: a folder, a pipe or a device could not be
  // read as a file, and a pipe would block.
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) {
    return Unreadable(result, ec ? ec.message() : std::string("No such file or directory"));
  }
  if (std::filesystem::is_directory(status)) return Unreadable(result, "it is a folder");
  if (!std::filesystem::is_regular_file(status))
    return Unreadable(result, "it is not a regular file");
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return Unreadable(result, ec.message());
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return Unreadable(result, errno != 0 ? std::strerror(errno) : "it cannot be opened");
  FileReader file(in, static_cast<int64_t>(size));

  ReadWavFormat(file, result);
  if (result.m_isRiffWave && IsTapeRecording(result)) {
    result.m_kind = OpenKind::Wav;
    return result;
  }

  // A FIAD is short: only then is the whole file read.
  std::vector<uint8_t> bytes;
  if (file.Length() >= kFiadMinLength && file.Length() <= kFiadMaxLength) {
    bytes.resize(static_cast<size_t>(file.Length()));
    if (!file.Read(0, bytes.data(), file.Length()))
      return Unreadable(result, "it could not be read");
    const FiadReadResult read = ReadFiadFile(list, bytes, LeadText(bytes), result.m_fileName);
    if (read.m_accepted) {
      result.m_kind = OpenKind::Fiad;
      result.m_tifiles = read.m_tifiles;
      result.m_fiadName = list.m_fiadName;
      result.m_recordCount = read.m_recordCount;
      result.m_sectors = read.m_tifiles ? bytes[8] << 8 | bytes[9] : bytes[14] << 8 | bytes[15];
      result.m_eofOffset = read.m_tifiles ? bytes[12] : bytes[16];
      return result;
    }
  }

  result.m_kind = OpenKind::Rejected;
  result.m_message = kNotWavOrFiadMessage;
  result.m_reason =
      result.m_isRiffWave ? DescribeWav(result) : DescribeNotFiad(bytes, file.Length());
  return result;
}

OpenResult OpenCommand(Session& session, Host& host, const std::string& path) {
  OpenResult result = TestOpenFile(session.m_fiads, path);
  switch (result.m_kind) {
    case OpenKind::Unreadable:
      host.ShowMessage(std::string(kFileErrorTitle), result.m_message);
      return result;
    case OpenKind::Wav:
      session.m_run.m_wavPath = path;
      session.m_log.Reset(host);
      host.SetProgress(0);
      host.FocusFiadList();
      if (session.m_capture.m_capturedCount > 0 &&
          host.AskYesNo("Tavlin - Debug Data", "Do you wish to clear Debug data.")) {
        ClearDebugCapture(session, host);
      }
      return result;
    case OpenKind::Fiad:
      result.m_slot = AddWorkSlotToList(session, host, result.m_recordCount);
      result.m_fiadName = session.m_fiads.m_fiadName;
      break;
    case OpenKind::Rejected:
      host.ShowMessage(std::string(kFileErrorTitle), result.m_message);
      break;
  }
  host.FocusFiadList();
  return result;
}

}  // namespace tavlin
