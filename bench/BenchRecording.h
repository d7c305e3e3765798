#pragma once
// The recordings the benchmarks decode, made from the tape model and drawn by
// the core's WAV writer. The Start benchmarks' tape holds ten copies of one
// program file of 213 records, one after the other (about 3 minutes 8
// seconds each; 82.7 million samples, a little over 31 minutes).

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/FiadTestFiles.h"
#include "fiad/Fiad.h"
#include "synth/SaveWav.h"
#include "synth/WaveRenderer.h"
#include "tape/TapeModel.h"

namespace tavlin::bench {

inline constexpr int kProgramRecords = 213;
inline constexpr int kTapeCopies = 10;

// The wave table a recording is drawn from with the default tuning.
inline const WaveTable& DefaultTable() {
  return GetWaveTable(RecognitionTable(TuningSettings{}.m_recognitionMethod));
}

// A tape of `copies` copies of the file of `slot`, `pauseCells` apart.
inline TapeModel Copies(const Fiad& slot, int copies, int64_t pauseCells = 0) {
  TapeModel tape;
  tape.m_files.assign(static_cast<size_t>(copies), TapeFileOf(slot));
  tape.m_pauseCells = pauseCells;
  return tape;
}

// The samples of a tape, drawn as they are read and cut off after `length`.
class DrawnTape {
 public:
  DrawnTape(const TapeModel& tape, int64_t length)
      : m_cells(tape), m_renderer(DefaultTable(), m_cells), m_left(length) {}
  size_t Read(std::span<uint8_t> out) {
    if (static_cast<int64_t>(out.size()) > m_left) out = out.first(static_cast<size_t>(m_left));
    const size_t n = m_renderer.Render(out);
    m_left -= static_cast<int64_t>(n);
    return n;
  }

 private:
  TapeCellStream m_cells;
  WaveRenderer m_renderer;
  int64_t m_left;
};

// Writes the recording of `tape` to `path`; false when it could not be written.
inline bool WriteTapeWav(const TapeModel& tape, const std::string& path) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  bool ok = true;
  const Outcome done = StreamTapeWav(DefaultTable(), tape, [&](std::span<const uint8_t> piece) {
    ok = ok && std::fwrite(piece.data(), 1, piece.size(), out) == piece.size();
  });
  return std::fclose(out) == 0 && ok && done.IsOk();
}

inline Fiad BenchProgram() {
  return ProgramFiad(
      "BENCH", test::RecordImage(kProgramRecords, [](int i) { return i * 13 + i / kRecordBytes; }));
}

// The whole WAV file; empty when it could not be made.
inline const std::vector<uint8_t>& ProgramTape() {
  static const std::vector<uint8_t> tape = [] {
    std::vector<uint8_t> bytes;
    const Outcome done = StreamTapeWav(DefaultTable(), Copies(BenchProgram(), kTapeCopies),
                                       [&](std::span<const uint8_t> piece) {
                                         bytes.insert(bytes.end(), piece.begin(), piece.end());
                                       });
    if (!done) return std::vector<uint8_t>{};
    return bytes;
  }();
  return tape;
}

// Named after the process: benchmarks run at the same time must not share it.
inline std::string ProgramTapePath() {
  return (std::filesystem::temp_directory_path() /
          ("tavlin_start_bench_" + std::to_string(getpid()) + ".wav"))
      .string();
}

// The same recording as a file in the temporary folder, written once and
// removed when the program ends; its pages stay in the page cache. False when
// it could not be written.
inline bool WriteProgramTapeFile() {
  static const bool written = [] {
    const std::vector<uint8_t>& bytes = ProgramTape();
    const std::string path = ProgramTapePath();
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (bytes.empty() || out == nullptr) return false;
    std::atexit([] { std::remove(ProgramTapePath().c_str()); });
    const bool complete = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && complete;
  }();
  return written;
}

}  // namespace tavlin::bench
