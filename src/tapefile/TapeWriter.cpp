// A tape in each of its forms.
#include "tapefile/TapeWriter.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "audio/AudioFile.h"
#include "audio/PcmWav.h"
#include "core/AtomicFile.h"
#include "core/ScratchFile.h"
#include "synth/SaveWav.h"
#include "synth/WaveRenderer.h"
#include "tapefile/Csw.h"
#include "tapefile/PulseSignal.h"
#include "tapefile/PulseSource.h"

namespace tavlin {

namespace {

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// libsndfile writes into a nameless temporary file through these (FLAC and
// WAV headers are finished by going back).
struct VirtualFile {
  ScratchFile* m_file;
  sf_count_t m_position = 0;
  bool m_failed = false;
};

sf_count_t VLength(void* user) {
  return static_cast<VirtualFile*>(user)->m_file->Length();
}
sf_count_t VSeek(sf_count_t offset, int whence, void* user) {
  auto* v = static_cast<VirtualFile*>(user);
  const int64_t to = SeekPosition(v->m_position, v->m_file->Length(), offset, whence);
  if (to < 0) return -1;
  v->m_position = to;
  return to;
}
sf_count_t VRead(void* data, sf_count_t count, void* user) {
  auto* v = static_cast<VirtualFile*>(user);
  const int64_t n = std::clamp<int64_t>(v->m_file->Length() - v->m_position, 0, count);
  if (n > 0 && !v->m_file->ReadAt(v->m_position, std::span<uint8_t>(static_cast<uint8_t*>(data),
                                                                    static_cast<size_t>(n)))) {
    v->m_failed = true;
    return 0;
  }
  v->m_position += n;
  return n;
}
sf_count_t VWrite(const void* data, sf_count_t count, void* user) {
  auto* v = static_cast<VirtualFile*>(user);
  std::span<const uint8_t> bytes(static_cast<const uint8_t*>(data), static_cast<size_t>(count));
  // Bytes over what is there replace it; the rest goes on at the end.
  const int64_t over = std::clamp<int64_t>(v->m_file->Length() - v->m_position, 0, count);
  if (over > 0 && !v->m_file->WriteAt(v->m_position, bytes.first(static_cast<size_t>(over)))) {
    v->m_failed = true;
  }
  if (over < count) {
    if (v->m_position > v->m_file->Length() && !v->m_file->Resize(v->m_position, 0)) {
      v->m_failed = true;
    }
    if (!v->m_file->Append(bytes.subspan(static_cast<size_t>(over)))) v->m_failed = true;
  }
  v->m_position += count;
  return count;
}
sf_count_t VTell(void* user) {
  return static_cast<VirtualFile*>(user)->m_position;
}

// The tape at the output's rate, size and level: every cell the wave
// table's row for it, placed by the rate's clock (its edges on the nearest
// sample, TapeTick) and drawn between them from the row, read at the cell's
// own time, so the recording is the computer's at any rate.
Outcome WritePlayerRecording(const TapeModel& tape, const WaveTable& table,
                             const TapeOutput& output, const ByteSink& sink,
                             const TapeProgress& progress) {
  std::unique_ptr<ScratchFile> scratch;
  if (Outcome created = ScratchFile::Create(scratch); !created) return created;
  VirtualFile file{scratch.get()};
  SF_VIRTUAL_IO io{VLength, VSeek, VRead, VWrite, VTell};
  SF_INFO info{};
  info.samplerate = output.m_rate;
  info.channels = 1;
  const int subtype =
      output.m_bits == 8
          ? (output.m_format == TapeFormat::Wav ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8)
          : (output.m_bits == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_24);
  info.format = (output.m_format == TapeFormat::Flac ? SF_FORMAT_FLAC : SF_FORMAT_WAV) | subtype;
  SNDFILE* sf = sf_open_virtual(&io, SFM_WRITE, &info, &file);
  if (sf == nullptr) {
    return Outcome::Fail(std::string("libsndfile cannot write the recording: ") +
                         sf_strerror(nullptr));
  }
  // The rows as levels around the centre line, scaled so that the table's
  // highest level is the peak asked for (the table's own peak by default).
  int highest = 1;
  for (const auto& row : table) {
    for (int v : row) highest = std::max(highest, std::abs(v - kCentreLevel));
  }
  const double peak = output.m_levelDb ? std::pow(10.0, *output.m_levelDb / 20.0) : highest / 128.0;
  const double gain = peak / highest * (output.m_inverted ? -1.0 : 1.0);
  const auto level = [&](int row, double at) {
    if (row == 0) return 0.0;
    // `at` in table samples from the cell's start; between two, the line
    // joining them.
    const double x = std::clamp(at - 0.5, 0.0, double{kCellSamples - 1});
    const int i = std::min(static_cast<int>(x), kCellSamples - 2);
    const double f = x - i;
    const auto& values = table[static_cast<size_t>(row - 1)];
    return ((1 - f) * (values[i] - kCentreLevel) + f * (values[i + 1] - kCentreLevel)) * gain;
  };

  TapeCellStream cells(tape);
  std::array<TapeCell, 1024> buffer;
  std::vector<float> samples(8192);
  size_t inBlock = 0;
  const int64_t rate = output.m_rate;
  const int64_t total = TapeTick(tape.Cells() * kHalfCellsPerCell, rate);
  const double tableStep = static_cast<double>(kSampleRate) / rate;  // table samples a sample
  int64_t cell = 0, sample = 0;
  int tapeLevel = kTapeFirstLevel;
  Outcome outcome;
  const auto flush = [&] {
    if (inBlock == 0 || !outcome) return;
    if (sf_writef_float(sf, samples.data(), static_cast<sf_count_t>(inBlock)) !=
        static_cast<sf_count_t>(inBlock)) {
      outcome =
          Outcome::Fail(std::string("libsndfile cannot write the recording: ") + sf_strerror(sf));
    }
    inBlock = 0;
    if (progress && total > 0 && !progress(static_cast<double>(sample) / total)) {
      outcome = Outcome::Fail(std::string(kCancelledMessage));
    }
  };
  for (size_t got = buffer.size(); got == buffer.size() && outcome;) {
    got = cells.Read(buffer);
    for (size_t c = 0; c < got && outcome; ++c, ++cell) {
      const int row = WaveRowOf(buffer[c], tapeLevel);
      tapeLevel = LevelAfter(buffer[c], tapeLevel);
      const int64_t end = TapeTick((cell + 1) * kHalfCellsPerCell, rate);
      for (; sample < end; ++sample) {
        // The sample's middle, in table samples from the cell's true start.
        const double at = (sample + 0.5) * tableStep - static_cast<double>(cell) * kCellSamples;
        samples[inBlock++] = static_cast<float>(level(row, at) / 128.0);
        if (inBlock == samples.size()) flush();
      }
    }
  }
  flush();
  if (sf_close(sf) != 0 && outcome) {
    outcome = Outcome::Fail("libsndfile cannot finish the recording");
  }
  if (outcome && file.m_failed) {
    outcome = Outcome::Fail("the recording could not be written to a temporary file");
  }
  if (!outcome) return outcome;
  return CopyToSink(*scratch, sink);
}

Outcome WriteTapeForm(const TapeModel& tape, std::span<const Fiad> fiads, const TapeOutput& output,
                      const TuningSettings& settings, const ByteSink& sink,
                      const TapeProgress& progress);

std::string Title(std::span<const Fiad> fiads) {
  std::string title;
  for (const Fiad& fiad : fiads) {
    if (!title.empty()) title += ", ";
    title += fiad.m_name;
  }
  return title;
}

}  // namespace

std::optional<TapeFormat> TapeFormatNamed(std::string_view name) {
  for (TapeFormat format : {TapeFormat::Wav, TapeFormat::Flac, TapeFormat::Tzx, TapeFormat::Csw}) {
    if (SameText(name, TapeFormatExtension(format))) return format;
  }
  return std::nullopt;
}

std::optional<TapeFormat> TapeFormatOfPath(std::string_view path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) {
    return std::nullopt;
  }
  return TapeFormatNamed(path.substr(dot + 1));
}

std::string_view TapeFormatExtension(TapeFormat format) {
  switch (format) {
    case TapeFormat::Wav:
      return "wav";
    case TapeFormat::Flac:
      return "flac";
    case TapeFormat::Tzx:
      return "tzx";
    case TapeFormat::Csw:
      return "csw";
  }
  return "wav";
}

int DefaultTapeBits(TapeFormat format) {
  return format == TapeFormat::Flac ? 16 : 8;
}

Outcome CheckTapeOutput(const TapeOutput& output) {
  if (output.m_rate != 44100 && output.m_rate != 48000 && output.m_rate != 96000) {
    return Outcome::Fail("a tape is written at 44100, 48000 or 96000 Hz, not " +
                         std::to_string(output.m_rate));
  }
  if (output.m_bits != 8 && output.m_bits != 16 && output.m_bits != 24) {
    return Outcome::Fail("a recording has 8, 16 or 24 bits a sample, not " +
                         std::to_string(output.m_bits));
  }
  if (output.m_levelDb && (*output.m_levelDb > 0 || *output.m_levelDb < kQuietestPlayerLevelDb)) {
    return Outcome::Fail("the level is from -40 to 0 dBFS");
  }
  return Outcome::Ok();
}

bool IsNativeRecording(const TapeOutput& output) {
  return output.m_format == TapeFormat::Wav && output.m_rate == kSampleRate && output.m_bits == 8 &&
         !output.m_levelDb && !output.m_inverted;
}

Outcome TapeOfFiads(std::span<const Fiad> fiads, double gapSeconds, TapeModel& tape) {
  tape = TapeModel{};
  for (const Fiad& fiad : fiads) {
    if (Outcome fits = CheckTapeRecordCount(TapeRecords(fiad)); !fits) {
      return Outcome::Fail(fiad.m_name + ": " + fits.Message());
    }
    tape.m_files.push_back(TapeFileOf(fiad));
  }
  tape.m_pauseCells = TapePauseCells(gapSeconds);
  return Outcome::Ok();
}

Outcome SaveTape(std::span<const Fiad> fiads, double gapSeconds, const TapeOutput& output,
                 const TuningSettings& settings, const std::string& path,
                 const TapeProgress& progress) {
  TapeModel tape;
  if (Outcome made = TapeOfFiads(fiads, gapSeconds, tape); !made) return made;
  if (Outcome checked = CheckTapeOutput(output); !checked) return checked;
  AtomicFile file;
  if (Outcome opened = file.Open(path); !opened) return opened;
  const Outcome written = WriteTape(
      tape, fiads, output, settings, [&file](std::span<const uint8_t> bytes) { file.Write(bytes); },
      progress);
  if (!written) return written;
  return file.Commit();
}

int64_t NativeRecordingBytes(const TapeModel& tape) {
  return kWavHeaderBytes + tape.Cells() * kCellSamples;
}

Outcome WriteTape(const TapeModel& tape, std::span<const Fiad> fiads, const TapeOutput& output,
                  const TuningSettings& settings, const ByteSink& sink,
                  const TapeProgress& progress) {
  if (Outcome checked = CheckTapeOutput(output); !checked) return checked;
  TapeModel withLeadIn;
  if (!IsNativeRecording(output)) {
    withLeadIn = tape;
    withLeadIn.m_leadInCells = TapePauseCells(kTapeLeadInSeconds);
  }
  return WriteTapeForm(IsNativeRecording(output) ? tape : withLeadIn, fiads, output, settings, sink,
                       progress);
}

namespace {

// The last report of a form written in one go: Ok, or cancelled.
Outcome Finished(const TapeProgress& progress) {
  if (progress && !progress(1.0)) return Outcome::Fail(std::string(kCancelledMessage));
  return Outcome::Ok();
}

Outcome WriteTapeForm(const TapeModel& tape, std::span<const Fiad> fiads, const TapeOutput& output,
                      const TuningSettings& settings, const ByteSink& sink,
                      const TapeProgress& progress) {
  switch (output.m_format) {
    case TapeFormat::Wav:
    case TapeFormat::Flac:
      if (IsNativeRecording(output)) {
        // The stream reports but cannot be stopped: once cancelled, the rest
        // of it is not written and the outcome says so; so is a cancel
        // pressed after the last report.
        bool cancelled = false;
        const Outcome streamed = StreamTapeWav(
            GetWaveTable(RecognitionTable(settings.m_recognitionMethod)), tape,
            [&](std::span<const uint8_t> bytes) {
              if (!cancelled) sink(bytes);
            },
            [&](int value, int maximum) {
              if (progress && maximum > 0 && !cancelled) {
                cancelled = !progress(static_cast<double>(value) / maximum);
              }
            });
        if (!streamed || cancelled) {
          return cancelled ? Outcome::Fail(std::string(kCancelledMessage)) : streamed;
        }
        return Finished(progress);
      }
      return WritePlayerRecording(tape,
                                  GetWaveTable(RecognitionTable(settings.m_recognitionMethod)),
                                  output, sink, progress);
    case TapeFormat::Tzx:
      // Written at once: a cancel pressed meanwhile is heard at its end.
      WriteTzx(tape, TzxInfo{Title(fiads), "Written by " + output.m_writer}, sink);
      return Finished(progress);
    case TapeFormat::Csw: {
      CswOptions options;
      options.m_rate = output.m_rate;
      options.m_application = output.m_writer;
      options.m_startsHigh = (kTapeFirstLevel > 0) != output.m_inverted;
      if (Outcome written = WriteTapeCsw(tape, options, sink); !written) return written;
      return Finished(progress);
    }
  }
  return Outcome::Ok();
}

}  // namespace

}  // namespace tavlin
