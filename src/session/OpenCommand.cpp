// The Open command's test of a chosen file, and the command itself.
#include "session/OpenCommand.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/Host.h"
#include "session/Session.h"
#include "debug/Capture.h"
#include "audio/TapeImage.h"
#include "decode/RiffWave.h"
#include "decode/TapeSignal.h"
#include "fiad/FiadFile.h"

namespace tavlin {

namespace {

class FileReader final : public RandomAccessBytes {
 public:
  FileReader(std::ifstream& in, int64_t length) : m_in(in), m_length(length) {}
  int64_t Length() const override { return m_length; }
  bool Read(int64_t offset, uint8_t* to, int64_t count) override {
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
    text = "the TIFILES header counts " + std::to_string(FiadHeaderView(bytes.data()).SectorsLowByte(true)) +
           " sectors where the length gives " + std::to_string((dataLength + 255) / 256) + "; ";
  }
  if (lead.empty()) return text + "the header does not start with a TI file name";
  return text + "the header counts " + std::to_string(FiadHeaderView(bytes.data()).SectorsLowByte(false)) +
         " sectors (byte 15) where the length gives " + std::to_string(dataLength / 256);
}

// What libsndfile said, without the sentence around it.
std::string RecordingReason(const std::string& message) {
  std::string reason = message;
  const std::string_view prefix = "The recording cannot be read: ";
  if (reason.starts_with(prefix)) reason.erase(0, prefix.size());
  if (!reason.empty() && reason.back() == '.') reason.pop_back();
  return reason;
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

  static_cast<WavFormat&>(result) = ReadWavFormat(file);
  if (result.m_isRiffWave && IsTapeRecording(result)) {
    result.m_kind = OpenKind::Wav;
    result.m_native = true;
    return result;
  }

  // Any other recording libsndfile reads is converted; one it reads but that
  // cannot be converted is refused with its reason, not tried as a FIAD.
  AudioFile audio;
  const Outcome audioOpened = audio.Open(path);
  result.m_audio = audio.Format();
  if (audioOpened) {
    result.m_kind = OpenKind::Wav;
    result.m_audioDescription = audio.Describe();
    return result;
  }
  if (audio.Recognised()) {
    result.m_kind = OpenKind::Rejected;
    result.m_reason = audioOpened.Message();
    result.m_message = std::string(kNotWavOrFiadMessage) + "\r\n\r\n" + result.m_reason;
    return result;
  }
  result.m_recordingReason = RecordingReason(audioOpened.Message());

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
      const FiadHeaderView header(bytes.data());
      result.m_sectors = header.Sectors(read.m_tifiles);
      result.m_eofOffset = header.EofOffset(read.m_tifiles);
      return result;
    }
  }

  result.m_kind = OpenKind::Rejected;
  result.m_reason = DescribeNotFiad(bytes, file.Length());
  // The five lines say what a FIAD must be; the sixth what was found.
  result.m_message = std::string(kNotWavOrFiadMessage) + "\r\n\r\n" + std::string(kAcceptedRecordings) +
                     " This file is not one (" + result.m_recordingReason + "), and as a FIAD " +
                     result.m_reason + ".";
  return result;
}

ConvertedRecording ConvertRecording(const std::string& path, ChannelChoice channel,
                                    const AudioProgress& progress) {
  ConvertedRecording converted;
  AudioFile audio;
  converted.m_outcome = audio.Open(path);
  if (!converted.m_outcome) return converted;
  TapeImage image = BuildTapeImage(audio, TapeImageOptions{kSampleRate, channel}, progress);
  converted.m_outcome = image.m_outcome;
  if (!converted.m_outcome) return converted;
  // A recording that breaks off before its announced end is damaged: it is
  // refused with where it breaks off, rather than decoded in part unnoticed.
  if (!image.m_warning.empty()) {
    converted.m_outcome = Outcome::Fail(image.m_warning);
    return converted;
  }
  converted.m_image = std::move(image.m_bytes);
  converted.m_logLine = image.m_description + "\r\n";
  return converted;
}

OpenResult OpenCommand(Session& session, Host& host, const std::string& path) {
  OpenResult result = TestOpenFile(session.m_fiads, path);
  ConvertedRecording converted;
  switch (result.m_kind) {
    case OpenKind::Unreadable:
      host.ShowMessage(std::string(kFileErrorTitle), result.m_message);
      return result;
    case OpenKind::Wav:
      if (!result.m_native) {
        // Converted before anything changes: a failure or Cancel leaves the
        // session as it was.
        host.OpenCancellableProgressWindow(std::string(kConvertingTitle), 100);
        converted = ConvertRecording(path, ChannelChoice::Auto, [&host](double fraction) {
          host.SetProgressWindow(static_cast<int>(fraction * 100.0));
          return !host.ProgressCancelled();
        });
        host.CloseProgressWindow();
        if (!converted.m_outcome) {
          if (converted.m_outcome.Message() != kCancelledMessage) {
            host.ShowMessage(std::string(kFileErrorTitle), converted.m_outcome.Message());
          }
          result.m_kind = OpenKind::Rejected;
          result.m_reason = converted.m_outcome.Message();
          return result;
        }
      }
      session.m_run.m_wavPath = path;
      session.m_run.m_wavImage = std::move(converted.m_image);
      session.m_run.m_wavNote = converted.m_logLine;
      session.m_log.Reset(host);
      if (!session.m_run.m_wavNote.empty()) {
        session.m_log.Append(session.m_run.m_wavNote);
        session.m_log.Show(host);
      }
      host.SetProgress(0);
      host.FocusFiadList();
      if (session.m_capture.m_capturedCount > 0 &&
          host.AskYesNo("Tavlin - Debug Data", "Do you wish to clear Debug data.")) {
        ClearDebugCapture(session.m_capture, host);
      }
      return result;
    case OpenKind::Fiad:
      result.m_slot = AddWorkSlotToList(session.m_fiads, session.m_log, host, result.m_recordCount);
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
