// The tour's program and its two recordings.
#include "TourRecordings.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <vector>

#include "BasicProgram.h"
#include "audio/PcmWav.h"
#include "decode/TapeSignal.h"
#include "synth/SaveWav.h"
#include "tape/TapeLayout.h"

namespace tavlin::shots {

namespace {

// A small program of the kind people kept on tape: long enough for a listing
// that scrolls and for a recording of several records.
const std::vector<SourceLine> kCatalogue = {
    {100, "REM CASSETTE CATALOGUE"},
    {110, "CALL CLEAR"},
    {120, "DIM T$(20),L(20)"},
    {130, "PRINT \"CASSETTE CATALOGUE\":\"\":"},
    {140, "INPUT \"HOW MANY TAPES? \":N"},
    {150, "IF N<1 THEN 140"},
    {160, "IF N>20 THEN 140"},
    {170, "FOR I=1 TO N"},
    {180, "INPUT \"TITLE: \":T$(I)"},
    {190, "INPUT \"LENGTH (MIN): \":L(I)"},
    {200, "NEXT I"},
    {210, "GOSUB 300"},
    {220, "PRINT \"\":\"TOTAL\";S;\"MINUTES\""},
    {230, "PRINT \"AVERAGE\";INT(S/N*10)/10"},
    {240, "INPUT \"AGAIN (Y/N)? \":A$"},
    {250, "IF SEG$(A$,1,1)=\"Y\" THEN 110"},
    {260, "END"},
    {300, "REM ADD UP THE LENGTHS"},
    {310, "S=0"},
    {320, "FOR I=1 TO N"},
    {330, "S=S+L(I)"},
    {340, "PRINT I;TAB(5);T$(I);TAB(24);L(I)"},
    {350, "NEXT I"},
    {360, "RETURN"},
};

constexpr int kSilenceSamples = kSampleRate / 2;
constexpr int kDropoutCells = 100;

}  // namespace

FiadSlot CatalogueProgram() {
  return ProgramSlot("CATALOGUE", ProgramImage(kCatalogue));
}

Outcome WriteRecording(const FiadSlot& slot, const std::string& path, bool worn) {
  std::vector<uint8_t> samples(kSilenceSamples, kCentreLevel);
  const Outcome made =
      StreamWav(TuningSettings{}, slot, [&samples](std::span<const uint8_t> bytes) {
        samples.insert(samples.end(), bytes.begin(), bytes.end());
      });
  if (!made) return made;
  // The header StreamWav wrote sits after the silence: the samples follow it.
  samples.erase(samples.begin() + kSilenceSamples,
                samples.begin() + kSilenceSamples + kWavHeaderBytes);
  if (worn) {
    const size_t copyCells = (kGapBytes + 1 + kRecordBytes + 1) * kBitsPerByte;
    const size_t recordStart =
        kSilenceSamples + kLeaderSamples + size_t{kRecordSamples} * (kWornRecord - 1);
    for (int copy = 0; copy < kRecordCopies; ++copy) {
      const size_t middle = recordStart + (copy * copyCells + copyCells / 2) * kCellSamples;
      std::fill_n(samples.begin() + static_cast<std::ptrdiff_t>(middle),
                  kDropoutCells * kCellSamples, uint8_t{kCentreLevel});
    }
  }
  samples.insert(samples.end(), kSilenceSamples, kCentreLevel);

  const auto header = Pcm8MonoWavHeader(kSampleRate, static_cast<uint32_t>(samples.size()));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(header.data()), header.size());
  out.write(reinterpret_cast<const char*>(samples.data()),
            static_cast<std::streamsize>(samples.size()));
  out.close();
  if (!out) return Outcome::Fail("Cannot write " + path);
  return Outcome::Ok();
}

}  // namespace tavlin::shots
