#pragma once
// The recording the Start benchmarks decode: copies of one program file of
// 213 records, written one after the other by the core's WAV writer (about
// 3 minutes 8 seconds each; ten copies are 82.7 million samples, a little
// over 31 minutes). Only the first copy keeps its WAV header.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/FiadTestFiles.h"
#include "fiad/FiadList.h"
#include "synth/SaveWav.h"

namespace tavlin::bench {

inline constexpr int kProgramRecords = 213;
inline constexpr int kTapeCopies = 10;

inline FiadSlot ProgramFiad() {
  return test::ProgramSlot("BENCH", kProgramRecords,
                           [](int i) { return i * 13 + i / kRecordBytes; });
}

// The whole WAV file; empty when it could not be made.
inline const std::vector<uint8_t>& ProgramTape() {
  static const std::vector<uint8_t> tape = [] {
    std::vector<uint8_t> bytes;
    const FiadSlot slot = ProgramFiad();
    for (int copy = 0; copy < kTapeCopies; ++copy) {
      size_t header = copy == 0 ? 0 : kWavHeaderBytes;  // header bytes still to drop
      const Outcome done = StreamWav(TuningSettings{}, slot, [&](std::span<const uint8_t> piece) {
        const size_t skip = std::min(header, piece.size());
        header -= skip;
        bytes.insert(bytes.end(), piece.begin() + static_cast<std::ptrdiff_t>(skip), piece.end());
      });
      if (!done) return std::vector<uint8_t>{};
    }
    return bytes;
  }();
  return tape;
}

inline std::string ProgramTapePath() {
  return (std::filesystem::temp_directory_path() / "tavlin_start_bench.wav").string();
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
