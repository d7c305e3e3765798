#pragma once
// The fuzz targets' made seeds and the longest input each target is given.
// make_seeds writes the seeds before each run (scripts/run-fuzzers) and tells
// the script each target's longest input; a test of the normal build
// (tests/core/FuzzSeedsTest.cpp) checks that every seed reaches what its
// target exists for, cut as the fuzzer cuts it.
//   fuzz_wav: two_files.wav, two tape files of 24 and 12 records (Sine), then
//     the three bytes that pick the way in and the tuning (Wave Midpoint,
//     Sine recognition, no skip) as the target reads them.
//   fuzz_recover (first byte 3: the rest is a recording file, read the way
//     Project > Recover reads one): one_record_22050.wav.bin, a short file of
//     one record behind 512 leader cells, 8-bit at 22050 Hz; and
//     two_records.wav.bin, a whole recording of two records as Save As writes
//     it.
//   fuzz_debugimport: export_256.txt, the export of a full capture of 256
//     records (about 100 KB, so the import's 64 KiB chunks end inside a
//     record line, here between the two digits of a byte); at_limit.txt, the
//     largest file an import reads, comment lines before the export, with a
//     chunk ending between the CR and the LF of every line that spans an edge;
//     over_limit.txt, one byte more, which the import refuses.
//   fuzz_fiad: longest.fiad, a plain FIAD of 16383 bytes, the longest accepted.
//   fuzz_formats: long_program.bin, the name byte of a .fiad and a long
//     program of Extended BASIC (INT/VAR 254) of 18 K, which Open takes
//     beyond the 16383 bytes of other FIADs.
//   fuzz_disk: for SSSD, DSDD and DSHD80, the shape byte and the first 40
//     sectors of a disk of two files (blocks, descriptors, the first data),
//     and a whole SSSD image as a file of its own.
//   fuzz_tapefile: a TZX of a file of two records as encode writes it (first
//     byte 0), and its CSW in version 2 and version 1 (first byte 1).
//   fuzz_audio: a tenth of a second of a tape's leader and first data mark in
//     each format Tavlin reads (8-bit at 22050 Hz, 16-bit stereo at 48 kHz with
//     the tape on the right, float extensible at 96 kHz, 24-bit RF64, AIFF at
//     8 kHz, FLAC whole and cut in half, Vorbis, Opus and MP3).
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "audio/PcmWav.h"
#include "basic/ProgramFiad.h"
#include "basic/Tokenizer.h"
#include "debug/DebugCapture.h"
#include "debug/DebugData.h"
#include "decode/TuningSettings.h"
#include "disk/DiskEdit.h"
#include "fiad/Fiad.h"
#include "fiad/FiadFile.h"
#include "fiad/FiadList.h"
#include "support/AudioWriter.h"
#include "synth/SaveWav.h"
#include "tape/TapeState.h"
#include "tapefile/Csw.h"
#include "tapefile/Tzx.h"

namespace tavlin::fuzz {

using Bytes = std::vector<uint8_t>;

struct Seed {
  std::string m_name;
  Bytes m_bytes;
};

// The longest input each target is given (libFuzzer's -max_len): a WAV may
// hold several tape files; a FIAD is at most kFiadMaxLength bytes (one more
// shows the refusal); a debug import reads up to kMaxDebugDataBytes (a little
// more shows the refusal); a recording for Recover as long as the longest
// seed, with room to grow; a disk image's input covers its first sectors and
// a whole 90 KiB image.
// fuzz_formats: the name its first byte chooses for the file Open is given.
inline constexpr std::array<const char*, 6> kFormatsFileNames = {"FILE",   "game.txt", "game.bas",
                                                                 "g.fiad", "disk.dsk", "tape.wav"};

inline size_t MaxInputBytes(std::string_view target) {
  if (target == "fuzz_disk") return 100000;
  if (target == "fuzz_wav") return 2500000;
  if (target == "fuzz_fiad") return kFiadMaxLength + 1;
  if (target == "fuzz_debugimport") return kMaxDebugDataBytes + 4096;
  if (target == "fuzz_recover") return 400000;
  return 65536;
}

namespace detail {

inline Fiad PatternFiad(int records) {
  Bytes image(static_cast<size_t>(records) * kRecordBytes);
  for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>((i + 1) * 7 % 251);
  return ProgramFiad("", image);
}

// A recording of one tape file of `records` records, as Save As writes it.
inline Bytes Recording(int records, bool withHeader) {
  Bytes bytes;
  StreamWav(TuningSettings{}, PatternFiad(records), [&](std::span<const uint8_t> piece) {
    bytes.insert(bytes.end(), piece.begin(), piece.end());
  });
  if (!withHeader) bytes.erase(bytes.begin(), bytes.begin() + kWavHeaderBytes);
  return bytes;
}

// The samples of a recording as floats, from `from` on, `count` of them.
inline std::vector<float> Stretch(const Bytes& recording, size_t from, size_t count) {
  std::vector<float> samples;
  for (size_t i = from; i < from + count && i < recording.size(); ++i) {
    samples.push_back(static_cast<float>(recording[i] - kPcm8Centre) / kPcm8Centre);
  }
  return samples;
}

// Near enough for a seed: the nearest sample at the new rate.
inline std::vector<float> AtRate(const std::vector<float>& samples, int rate) {
  std::vector<float> out(samples.size() * static_cast<size_t>(rate) / kSampleRate);
  for (size_t i = 0; i < out.size(); ++i) out[i] = samples[i * kSampleRate / rate];
  return out;
}

// The first sample of the last `cells` cells before the first data mark.
inline size_t LeaderTail(int cells) {
  return static_cast<size_t>(TapeMarkCell() - cells) * kCellSamples;
}

struct AudioSeed {
  const char* m_file;
  int m_format;
  int m_rate;
  int m_channels;
  int m_carrier;  // the channel that holds the tape
  bool m_cutInHalf = false;
};

inline std::vector<Seed> AudioSeeds() {
  const Bytes recording = Recording(1, false);
  // From 64 cells before the leader's end: its last zeros, the mark, the count.
  const std::vector<float> tape = Stretch(recording, LeaderTail(64), kSampleRate / 10);
  const AudioSeed seeds[] = {
      {"tape_u8_22050.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 22050, 1, 0},
      {"tape_s16_stereo_48000.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, 2, 1},
      {"tape_float_extensible_96000.wav", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 96000, 1, 0},
      {"tape_s24_rf64.wav", SF_FORMAT_RF64 | SF_FORMAT_PCM_24, 44100, 1, 0},
      {"tape_s16_8000.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 8000, 1, 0},
      {"tape_stereo.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, 0},
      {"tape_truncated.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1, 0, true},
      {"tape_vorbis.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 1, 0},
      {"tape_opus.ogg", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000, 1, 0},
      {"tape.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100, 1, 0},
  };
  std::vector<Seed> made;
  for (const AudioSeed& seed : seeds) {
    const std::vector<float> signal = AtRate(tape, seed.m_rate);
    std::vector<float> frames(signal.size() * static_cast<size_t>(seed.m_channels), 0.0f);
    for (size_t i = 0; i < signal.size(); ++i)
      frames[i * seed.m_channels + seed.m_carrier] = signal[i];
    AudioWriter writer;
    Bytes bytes;
    if (!writer.Open(seed.m_format, seed.m_rate, seed.m_channels) ||
        !writer.Write(std::span<const float>(frames)) || !writer.Finish(bytes)) {
      continue;  // a format this libsndfile cannot write: no seed for it
    }
    if (seed.m_cutInHalf) bytes.resize(bytes.size() / 2);
    made.push_back({seed.m_file, std::move(bytes)});
  }
  return made;
}

// A recording file handed to fuzz_recover's file path: the byte 3, then the file.
inline Bytes RecoverFileSeed(const Bytes& file) {
  Bytes seed = {3};
  seed.insert(seed.end(), file.begin(), file.end());
  return seed;
}

inline std::vector<Seed> RecoverSeeds() {
  // One record behind the last 512 cells of its leader, every other sample
  // kept (22050 Hz), as an 8-bit mono WAV.
  const Bytes samples = Recording(1, false);
  Bytes shortFile;
  for (size_t i = LeaderTail(512); i < samples.size(); i += 2) shortFile.push_back(samples[i]);
  const auto header = Pcm8MonoWavHeader(kSampleRate / 2, static_cast<uint32_t>(shortFile.size()));
  shortFile.insert(shortFile.begin(), header.begin(), header.end());
  return {{"one_record_22050.wav.bin", RecoverFileSeed(shortFile)},
          {"two_records.wav.bin", RecoverFileSeed(Recording(2, true))}};
}

// A full capture of 256 records and the tape bytes of its last conversion,
// exported as the Debug window's Export writes it.
inline std::string FullExport() {
  DebugCapture capture;
  TapeState tape;
  capture.m_capturedCount = kCaptureRecords;
  tape.m_byteStream[kStreamCountFirst] = 1;
  tape.m_byteStream[kStreamCountSecond] = 1;
  for (int r = 1; r <= kCaptureRecords; ++r) {
    for (int i = 1; i <= kRecordBytes; ++i) {
      capture.m_recordBytes[r][i] = static_cast<int16_t>((r * 31 + i * 7) & 0xFF);
      if (r == 1) {
        tape.m_byteStream[StreamDataIndex(r, TapeCopy::A, i)] = static_cast<int16_t>(i);
        tape.m_byteStream[StreamDataIndex(r, TapeCopy::B, i)] = static_cast<int16_t>(i + 1);
      }
    }
  }
  return DebugDataText(capture, tape);
}

// A comment line of `length` bytes with its CR LF.
inline std::string CommentLine(size_t length) {
  return ";" + std::string(length - 3, 'x') + "\r\n";
}

inline Bytes AsBytes(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

inline std::vector<Seed> DebugImportSeeds() {
  const std::string text = FullExport();
  // The first chunk edge between the two digits of a byte of a record line:
  // a comment line in front moves the text until it is.
  std::string shifted = text;
  for (size_t shift = 3; shift < 200; ++shift) {
    const std::string moved = CommentLine(shift) + text;
    const size_t line = moved.rfind('\n', kDebugImportChunkBytes - 1) + 1;
    const size_t digit = kDebugImportChunkBytes - line;  // of the line's first digits
    if (moved[line] == ' ' && digit >= 2 && digit <= 2 * kRecordBytes && digit % 2 == 0) {
      shifted = moved;
      break;
    }
  }
  // Comment lines in front of the export, up to the import's limit: the
  // first ends one byte after a chunk edge, and so does each after it.
  std::string limit = CommentLine(kDebugImportChunkBytes + 1);
  while (limit.size() + kDebugImportChunkBytes + text.size() < kMaxDebugDataBytes)
    limit += CommentLine(kDebugImportChunkBytes);
  limit += CommentLine(kMaxDebugDataBytes - text.size() - limit.size());
  limit += text;
  std::string over = ";" + limit;
  return {{"export_256.txt", AsBytes(shifted)},
          {"at_limit.txt", AsBytes(limit)},
          {"over_limit.txt", AsBytes(over)}};
}

// A disk of a program and a text file in three geometries: the shape byte the
// target reads first, then the image's first 40 sectors; and one whole SSSD
// image.
inline std::vector<Seed> TapeFileSeeds() {
  TapeModel tape;
  tape.m_files.push_back(TapeFileOf(PatternFiad(2)));
  std::vector<Seed> seeds;
  Bytes tzx{0};
  WriteTzx(tape, TzxInfo{"PATTERN", "seed"},
           [&tzx](std::span<const uint8_t> b) { tzx.insert(tzx.end(), b.begin(), b.end()); });
  seeds.push_back({"two_records.tzx", std::move(tzx)});
  for (const int version : {2, 1}) {
    Bytes csw{1};
    WriteTapeCsw(tape, CswOptions{version, 44100, true, "seed"},
                 [&csw](std::span<const uint8_t> b) { csw.insert(csw.end(), b.begin(), b.end()); });
    seeds.push_back({"two_records_v" + std::to_string(version) + ".csw", std::move(csw)});
  }
  return seeds;
}

inline std::vector<Seed> DiskSeeds() {
  std::vector<Seed> seeds;
  const auto geometries = DiskGeometries();
  for (size_t shape = 0; shape < geometries.size(); ++shape) {
    const std::string name(geometries[shape].m_name);
    if (name != "SSSD" && name != "DSDD" && name != "DSHD80") continue;
    DiskImage disk = BlankDisk(geometries[shape], "SEED");
    Fiad program = PatternFiad(40);
    program.m_name = "PROG";
    AddDiskFile(disk, program, false);
    Fiad text = PatternFiad(20);
    text.m_name = "TEXT";
    text.m_flags = FileFlags(FileFlags::kVariable);
    text.m_recordsPerSector = 3;
    text.m_recordLength = 80;
    text.m_level3Records = text.m_sectors;
    AddDiskFile(disk, text, false);
    const Bytes bytes = SectorDumpBytes(disk);
    Bytes seed = {static_cast<uint8_t>(shape)};
    seed.insert(seed.end(), bytes.begin(), bytes.begin() + 40 * kSectorBytes);
    seeds.push_back({"blocks_" + name, std::move(seed)});
    if (name == "SSSD") seeds.push_back({"whole_sssd.dsk", bytes});
  }
  return seeds;
}

}  // namespace detail

// The seeds made for `target`; none for a target whose seeds are all kept in
// fuzz/corpus.
inline std::vector<Seed> MadeSeeds(std::string_view target) {
  if (target == "fuzz_wav") {
    Bytes wav = detail::Recording(24, true);
    const Bytes second = detail::Recording(12, false);
    wav.insert(wav.end(), second.begin(), second.end());
    wav.insert(wav.end(), {1, 112, 25});
    return {{"two_files.wav", std::move(wav)}};
  }
  if (target == "fuzz_recover") return detail::RecoverSeeds();
  if (target == "fuzz_audio") return detail::AudioSeeds();
  if (target == "fuzz_debugimport") return detail::DebugImportSeeds();
  if (target == "fuzz_disk") return detail::DiskSeeds();
  if (target == "fuzz_tapefile") return detail::TapeFileSeeds();
  if (target == "fuzz_fiad") {
    Bytes fiad(kFiadMaxLength, 0);
    const char name[] = "LONGEST   ";
    for (int i = 0; i < 10; ++i) fiad[i] = static_cast<uint8_t>(name[i]);
    fiad[15] = (kFiadMaxLength - kHeaderBytes) / 256;  // 63 whole sectors
    fiad[16] = 0;
    for (size_t i = kHeaderBytes; i < fiad.size(); ++i) fiad[i] = static_cast<uint8_t>(i * 13);
    return {{"longest.fiad", std::move(fiad)}};
  }
  if (target == "fuzz_formats") {
    std::string text;
    for (int n = 1; n <= 150; ++n) {
      text +=
          std::to_string(n) + " DATA " + std::string(110, static_cast<char>('A' + n % 26)) + "\n";
    }
    ProgramFileOptions options;
    options.m_form = ProgramForm::kLong;
    options.m_tifiles = true;
    const ProgramFiadBuild built = BuildProgramFiad("LONG", TokenizeProgram(text).m_lines, options);
    Bytes seed = {3};  // "g.fiad"
    const Bytes file = FiadFileBytes(built.m_fiad);
    seed.insert(seed.end(), file.begin(), file.end());
    return {{"long_program.bin", std::move(seed)}};
  }
  return {};
}

}  // namespace tavlin::fuzz
