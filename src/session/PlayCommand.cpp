#include "session/PlayCommand.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "synth/SaveWav.h"

namespace tavlin {

Outcome PlayTapeOf(const FiadList& list, const std::vector<int>& slots, TapeModel& tape) {
  tape = {};
  tape.m_pauseCells = TapePauseCells(kPlayPauseSeconds);
  for (const int slot : slots) {
    const Fiad& fiad = list.m_slots[static_cast<size_t>(slot)].m_fiad;
    if (Outcome fits = CheckTapeRecordCount(TapeRecords(fiad)); !fits) {
      return Outcome::Fail(SlotName(list, slot) + ": " + fits.Message());
    }
    tape.m_files.push_back(TapeFileOf(fiad));
  }
  if (tape.m_files.empty()) return Outcome::Fail("No FIAD was chosen to play.");
  return Outcome::Ok();
}

const WaveTable& PlayWaveTable(const TuningSettings& settings) {
  return GetWaveTable(RecognitionTable(settings.m_recognitionMethod));
}

std::string ClockText(double seconds) {
  const long whole = std::lround(std::max(0.0, seconds));
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

}  // namespace tavlin
