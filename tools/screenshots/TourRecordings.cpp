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
#include "synth/WaveRenderer.h"
#include "tape/TapeModel.h"

namespace tavlin::shots {

const char kCatalogueText[] =
    "100 REM CASSETTE CATALOGUE\n"
    "110 CALL CLEAR\n"
    "120 DIM T$(20),L(20)\n"
    "130 PRINT \"CASSETTE CATALOGUE\":\"\":\n"
    "140 INPUT \"HOW MANY TAPES? \":N\n"
    "150 IF N<1 THEN 140\n"
    "160 IF N>20 THEN 140\n"
    "170 FOR I=1 TO N\n"
    "180 INPUT \"TITLE: \":T$(I)\n"
    "190 INPUT \"LENGTH (MIN): \":L(I)\n"
    "200 NEXT I\n"
    "210 GOSUB 300\n"
    "220 PRINT \"\":\"TOTAL\";S;\"MINUTES\"\n"
    "230 PRINT \"AVERAGE\";INT(S/N*10)/10\n"
    "240 INPUT \"AGAIN (Y/N)? \":A$\n"
    "250 IF SEG$(A$,1,1)=\"Y\" THEN 110\n"
    "260 END\n"
    "300 REM ADD UP THE LENGTHS\n"
    "310 S=0\n"
    "320 FOR I=1 TO N\n"
    "330 S=S+L(I)\n"
    "340 PRINT I;TAB(5);T$(I);TAB(24);L(I)\n"
    "350 NEXT I\n"
    "360 RETURN\n";

namespace {

constexpr int kSilenceSamples = kSampleRate / 2;
constexpr int kDropoutCells = 100;

}  // namespace

Fiad CatalogueProgram() {
  return ProgramFiad("CATALOGUE", ProgramImageOf(kCatalogueText));
}

Outcome WriteRecording(const Fiad& slot, const std::string& path, bool worn) {
  TapeModel tape;
  tape.m_files.push_back(TapeFileOf(slot));
  if (tape.m_files[0].Records() > kMaxTapeRecords) return Outcome::Fail("Too long for a tape");
  const size_t tapeSamples = static_cast<size_t>(tape.Cells()) * kCellSamples;
  std::vector<uint8_t> samples(kSilenceSamples + tapeSamples + kSilenceSamples, kCentreLevel);
  TapeCellStream cells(tape);
  WaveRenderer renderer(GetWaveTable(RecognitionTable(TuningSettings{}.m_recognitionMethod)),
                        cells);
  renderer.Render(std::span<uint8_t>(samples).subspan(kSilenceSamples, tapeSamples));
  if (worn) {
    for (TapeCopy copy : {TapeCopy::A, TapeCopy::B}) {
      const int64_t middle =
          TapeCopyCell(kWornRecord, copy) + int64_t{kTapeCopyBytes} * kBitsPerByte / 2;
      std::fill_n(samples.begin() + kSilenceSamples + middle * kCellSamples,
                  kDropoutCells * kCellSamples, uint8_t{kCentreLevel});
    }
  }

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
