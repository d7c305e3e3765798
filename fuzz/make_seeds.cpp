// Writes the fuzz targets' long seeds, which are made rather than kept in the
// repository: `make_seeds TARGET FOLDER` writes TARGET's seeds into FOLDER.
//   fuzz_wav: two_files.wav, two tape files of 24 and 12 records (Sine), then
//     the three bytes that pick the way in and the tuning (Wave Midpoint,
//     Sine recognition, no skip) as the target reads them.
//   fuzz_fiad: longest.fiad, a plain FIAD of 16383 bytes, the longest accepted.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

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
