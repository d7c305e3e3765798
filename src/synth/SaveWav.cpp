// The WAV writer: a FIAD as the tape image the computer reads back, its tape
// model drawn by the WaveRenderer from the recognition wave table.
#include "synth/SaveWav.h"

#include <algorithm>
#include <array>
#include <limits>

#include "core/AtomicFile.h"
#include "synth/WaveRenderer.h"

namespace tavlin {

Outcome CheckTapeRecordCount(int records) {
  if (records <= kMaxTapeRecords) return Outcome::Ok();
  return Outcome::Fail("This FIAD needs " + std::to_string(records) +
                       " records, but a tape can announce at most 255; no recording was "
                       "written.");
}

int64_t WavFileLength(int records) {
  return kWavHeaderBytes + TapeFileCells(records) * kCellSamples;
}

std::string WavPathWithExtension(const std::string& path) {
  const auto endsWith = [&path](const char* ending) {
    const std::string_view e(ending);
    return path.size() >= e.size() && path.compare(path.size() - e.size(), e.size(), e) == 0;
  };
  if (endsWith(".wav") || endsWith(".WAV")) return path;
  return path + ".wav";
}

TapeFile TapeFileOf(const Fiad& fiad) {
  // Data byte k (0..63) of record r is data byte 64 (r - 1) + k of the FIAD; a
  // count past the FIAD's data is sent padded with zero bytes.
  TapeFile file;
  file.m_data.resize(static_cast<size_t>(TapeRecords(fiad)) * kRecordBytes);
  for (size_t i = 0; i < file.m_data.size(); ++i) file.m_data[i] = DataByte(fiad, i);
  return file;
}

Outcome StreamWav(const TuningSettings& settings, const Fiad& fiad, const WavSink& sink,
                  const WavProgress& progress) {
  if (Outcome fits = CheckTapeRecordCount(TapeRecords(fiad)); !fits) return fits;
  TapeModel tape;
  tape.m_files.push_back(TapeFileOf(fiad));
  // The rows as the wave table holds them, without a conversion's scaling.
  return StreamTapeWav(GetWaveTable(RecognitionTable(settings.m_recognitionMethod)), tape, sink,
                       progress);
}

Outcome StreamTapeWav(const WaveTable& table, const TapeModel& tape, const WavSink& sink,
                      const WavProgress& progress) {
  const int64_t samples = tape.Cells() * kCellSamples;
  if (samples > std::numeric_limits<uint32_t>::max() - (kWavHeaderBytes - 8)) {
    return Outcome::Fail("This tape lasts " + std::to_string(samples) +
                         " samples, more than a WAV file can hold; no recording was written.");
  }
  sink(Pcm8MonoWavHeader(kSampleRate, static_cast<uint32_t>(samples)));

  TapeCellStream cells(tape);
  WaveRenderer renderer(table, cells);
  std::array<uint8_t, 1024 * kCellSamples> buffer;
  int64_t drawn = 0;
  const auto drawTo = [&](int64_t until) {
    while (drawn < until) {
      const size_t want = static_cast<size_t>(std::min<int64_t>(until - drawn, buffer.size()));
      const size_t got = renderer.Render(std::span<uint8_t>(buffer.data(), want));
      if (got == 0) return;
      sink(std::span<const uint8_t>(buffer.data(), got));
      drawn += static_cast<int64_t>(got);
    }
  };
  int total = 0;
  for (const TapeFile& file : tape.m_files) total += file.Records();
  int begun = 0;
  for (size_t f = 0; f < tape.m_files.size(); ++f) {
    const TapeFile& file = tape.m_files[f];
    const int64_t start = tape.FileStart(f);
    for (int r = 1; r <= file.Records(); ++r, ++begun) {
      drawTo((start + TapeCopyCell(r, TapeCopy::A, file.m_leaderBytes)) * kCellSamples);
      if (progress) progress(kRecordBytes * begun + 1, kRecordBytes * total);
    }
  }
  drawTo(samples);
  return Outcome::Ok();
}

Outcome SaveWav(const TuningSettings& settings, const Fiad& fiad, const std::string& path,
                const WavProgress& progress) {
  if (TapeRecords(fiad) > kMaxTapeRecords) {
    return StreamWav(
        settings, fiad, [](std::span<const uint8_t>) {}, progress);
  }
  AtomicFile file;
  if (Outcome opened = file.Open(path); !opened) return opened;
  const Outcome streamed = StreamWav(
      settings, fiad, [&file](std::span<const uint8_t> bytes) { file.Write(bytes); }, progress);
  if (!streamed) return streamed;
  return file.Commit();
}

}  // namespace tavlin
