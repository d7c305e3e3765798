// Writes the fuzz targets' long seeds, which are made rather than kept in the
// repository: `make_seeds TARGET FOLDER` writes TARGET's seeds into FOLDER.
//   fuzz_wav: two_files.wav, two tape files of 24 and 12 records (Sine), then
//     the three bytes that pick the way in and the tuning (Wave Midpoint,
//     Sine recognition, no skip) as the target reads them.
//   fuzz_recover: two_records.wav.bin, a recording of two records as a file.
//   fuzz_fiad: longest.fiad, a plain FIAD of 16383 bytes, the longest accepted.
//   fuzz_audio: a tenth of a second of a tape's leader and first data mark in
//     each format Tavlin reads (8-bit at 22050 Hz, 16-bit stereo at 48 kHz with
//     the tape on the right, float extensible at 96 kHz, 24-bit RF64, AIFF at
//     8 kHz, FLAC whole and cut in half, Vorbis, Opus and MP3).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "audio/AudioWriter.h"
#include "decode/TuningSettings.h"
#include "fiad/FiadList.h"
#include "synth/SaveWav.h"

namespace {

using namespace tavlin;

void Save(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

FiadSlot PatternFiad(int records) {
  FiadSlot slot;
  const int bytes = records * kRecordBytes;
  slot.m_entries[1 + 15] = static_cast<int16_t>((bytes + 255) / 256);  // sectors
  slot.m_entries[1 + 16] = static_cast<int16_t>(bytes % 256);          // EOF offset
  for (int i = 1; i <= bytes; ++i) slot.m_entries[kHeaderBytes + i] = static_cast<int16_t>(i * 7 % 251);
  slot.m_plainHeader = true;
  return slot;
}

std::vector<uint8_t> Recording(int records, bool withHeader) {
  std::vector<uint8_t> bytes;
  StreamWav(TuningSettings{}, PatternFiad(records),
            [&](std::span<const uint8_t> piece) { bytes.insert(bytes.end(), piece.begin(), piece.end()); });
  if (!withHeader) bytes.erase(bytes.begin(), bytes.begin() + kWavHeaderBytes);
  return bytes;
}

// The samples of a recording as floats, from `from` on, `count` of them.
std::vector<float> Stretch(const std::vector<uint8_t>& recording, size_t from, size_t count) {
  std::vector<float> samples;
  for (size_t i = from; i < from + count && i < recording.size(); ++i) {
    samples.push_back(static_cast<float>(recording[i] - kPcm8Centre) / kPcm8Centre);
  }
  return samples;
}

// Near enough for a seed: the nearest sample at the new rate.
std::vector<float> AtRate(const std::vector<float>& samples, int rate) {
  std::vector<float> out(samples.size() * static_cast<size_t>(rate) / kSampleRate);
  for (size_t i = 0; i < out.size(); ++i) out[i] = samples[i * kSampleRate / rate];
  return out;
}

struct AudioSeed {
  const char* m_file;
  int m_format;
  int m_rate;
  int m_channels;
  int m_carrier;  // the channel that holds the tape
  bool m_cutInHalf = false;
};

void WriteAudioSeeds(const std::filesystem::path& folder) {
  const std::vector<uint8_t> recording = Recording(1, false);
  // From 64 cells before the leader's end: its last zeros, the mark, the count.
  const size_t start = (kLeaderBytes * kBitsPerByte - 64) * kCellSamples;
  const std::vector<float> tape = Stretch(recording, start, kSampleRate / 10);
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
  for (const AudioSeed& seed : seeds) {
    const std::vector<float> signal = AtRate(tape, seed.m_rate);
    std::vector<float> frames(signal.size() * static_cast<size_t>(seed.m_channels), 0.0f);
    for (size_t i = 0; i < signal.size(); ++i) frames[i * seed.m_channels + seed.m_carrier] = signal[i];
    AudioWriter writer;
    std::vector<uint8_t> bytes;
    if (!writer.Open(seed.m_format, seed.m_rate, seed.m_channels) ||
        !writer.Write(std::span<const float>(frames)) || !writer.Finish(bytes)) {
      continue;  // a format this libsndfile cannot write: no seed for it
    }
    if (seed.m_cutInHalf) bytes.resize(bytes.size() / 2);
    Save(folder / seed.m_file, bytes);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string target = argv[1];
  const std::filesystem::path folder = argv[2];
  if (target == "fuzz_wav") {
    std::vector<uint8_t> wav = Recording(24, true);
    const std::vector<uint8_t> second = Recording(12, false);
    wav.insert(wav.end(), second.begin(), second.end());
    wav.insert(wav.end(), {1, 112, 25});
    Save(folder / "two_files.wav", wav);
  } else if (target == "fuzz_recover") {
    // The first byte 3: the rest is a recording file, read the way Recover reads one.
    std::vector<uint8_t> seed = {3};
    const std::vector<uint8_t> wav = Recording(2, true);
    seed.insert(seed.end(), wav.begin(), wav.end());
    Save(folder / "two_records.wav.bin", seed);
  } else if (target == "fuzz_audio") {
    WriteAudioSeeds(folder);
  } else if (target == "fuzz_fiad") {
    std::vector<uint8_t> fiad(16383, 0);
    const char name[] = "LONGEST   ";
    for (int i = 0; i < 10; ++i) fiad[i] = static_cast<uint8_t>(name[i]);
    fiad[15] = (16383 - 128) / 256;  // 63 whole sectors
    fiad[16] = 0;
    for (size_t i = 128; i < fiad.size(); ++i) fiad[i] = static_cast<uint8_t>(i * 13);
    Save(folder / "longest.fiad", fiad);
  }
  return 0;
}
