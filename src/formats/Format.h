#pragma once
// A file format Tavlin opens, as a small descriptor: its name, the extensions
// its files usually carry, how a file of it is recognised (a confidence and
// the reason for it) and what opening one gives. The registry (Formats.h) asks
// every descriptor about a file and opens it with the one surest of it; a new
// format is one more descriptor in one more file, and a line in the table.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audio/AudioFile.h"
#include "audio/RiffWave.h"
#include "core/ByteSource.h"
#include "core/Outcome.h"
#include "fiad/Fiad.h"

namespace tavlin {

// How sure a descriptor is that a file is of its format, from the evidence
// it found; a higher one wins.
enum class Confidence : uint8_t {
  None,       // not this format
  Extension,  // only the file's name says so
  Size,       // the size fits, nothing else was tested
  Structure,  // the fields hold together (a plain FIAD header: a name, a sector count)
  Signature,  // a signature, and the fields behind it (RIFF WAVE, TIFILES)
};

// "signature", "structure", ...: the confidence in the words `info` shows.
std::string_view ConfidenceName(Confidence confidence);

struct Identification {
  Confidence m_confidence = Confidence::None;
  std::string m_reason;  // what was found, or why the file is not of the format
};

// A file as the descriptors see it: its path and name, its size, its first
// bytes and any other byte on request. Only a regular file is opened (a
// folder, a device or a pipe is refused, a pipe would block).
class FileProbe final : public ByteSource {
 public:
  // The bytes every probe reads from the start at once (all of a smaller file).
  static constexpr int64_t kHeadBytes = 65536;

  FileProbe();
  ~FileProbe() override;
  FileProbe(const FileProbe&) = delete;
  FileProbe& operator=(const FileProbe&) = delete;

  // Opens the file; fails with why it cannot be read ("it is a folder", ...).
  Outcome Open(const std::string& path);

  const std::string& Path() const { return m_path; }
  const std::string& FileName() const { return m_fileName; }  // without its folder
  int64_t Length() const override { return m_length; }
  std::span<const uint8_t> Head() const { return m_head; }
  Outcome Read(int64_t offset, std::span<uint8_t> out, size_t& read) override;
  // The whole file, for a format whose files are small (false when a read fails).
  bool ReadAll(std::vector<uint8_t>& bytes);
  // A read failed after the file was opened (a damaged disk, a file cut short).
  bool ReadFailed() const { return m_readFailed; }

 private:
  std::string m_path;
  std::string m_fileName;
  int64_t m_length = 0;
  std::vector<uint8_t> m_head;
  std::unique_ptr<FileByteSource> m_file;
  bool m_readFailed = false;
};

// A recording: read as it is, or converted when it is read.
struct RecordingFile {
  bool m_native = false;      // 8-bit, 44100 Hz, mono PCM WAV: the decoder reads it as it is
  WavFormat m_wav;            // native: what the RIFF chunks say
  AudioFormat m_audio;        // otherwise: what the audio layer says
  std::string m_description;  // otherwise: "FLAC, 16-bit PCM, 48000 Hz, 2 channels, ..."
  // A tape file (TZX, CSW): read from its pulses; its blocks in lines.
  bool m_tapeFile = false;
  std::vector<std::string> m_blocks;
};

// What opening a file gives: a recording, or TI files.
struct OpenedFile {
  Outcome m_outcome;  // failed: why the file cannot be used after all
  std::optional<RecordingFile> m_recording;
  std::vector<Fiad> m_fiads;
  std::string m_note;  // TI files the file holds but that could not be opened, in words
};

// What a format's files hold.
enum class FormatContent : uint8_t {
  Recording,  // a recording of a tape, decoded by Start and Recover
  TiFiles,    // TI files, stored in the FIAD list at once
};

struct FormatDescriptor {
  std::string_view m_name;  // "FIAD", "WAV recording", ...
  FormatContent m_content;
  std::string_view m_extensions;  // lower case, without dots, separated by blanks
  Identification (*m_identify)(FileProbe& file);
  OpenedFile (*m_open)(FileProbe& file);
  // The group a file chooser lists the format under ("Recordings", "FIADs",
  // "Disk images", "Tape files"); formats of one group share a filter. Empty:
  // "Recordings" or "TI files", by what its files hold.
  std::string_view m_group = {};
};

// The descriptor lists the file name's extension (compared without case).
bool HasExtensionOf(const FormatDescriptor& format, std::string_view fileName);

}  // namespace tavlin
