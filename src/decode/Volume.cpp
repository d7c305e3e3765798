// The volume measurement and the template scaling.

#include "decode/Volume.h"

#include "core/Host.h"
#include "decode/WavReader.h"

namespace tavlin {

namespace {

constexpr int64_t kMarginBytes = 1000;  // no reading near either end of the recording
constexpr int64_t kReadingStep = 100;   // every 100th byte is read
constexpr int kGroupReadings = 50;      // readings of one group (5000 bytes)
constexpr int kGroupsPerTick = 1000;    // groups between two moves of the progress bar
constexpr float kFullScale = 96.0f;     // a mean peak of 96 levels is a volume of 1

int Percent(int64_t offset, int64_t length) {
  return length > 0 ? static_cast<int>(offset * 100 / length) : 0;
}

int16_t ScaleLevel(int16_t level, const TuningSettings& settings) {
  const int offset = level - kCentreLevel;
  const float product = level < kCentreLevel ? static_cast<float>(offset) * -settings.m_volumeLower
                                             : static_cast<float>(offset) * settings.m_volumeUpper;
  return static_cast<int16_t>(RoundToLevel(product) + kCentreLevel);
}

}  // namespace

void MeasureVolume(TuningSettings& settings, Host& host, WavReader& wav, int64_t dataStart) {
  if (!settings.m_autoVolume || settings.m_recognitionMethod < kRecognitionNatural ||
      settings.m_recognitionMethod > kRecognitionTriangle2) {
    return;
  }
  host.OpenProgressWindow("Auto Volume", 100);

  float upperSum = 0.0f;
  float lowerSum = 0.0f;
  int32_t groups = 0;
  int16_t readings = 0;
  int16_t peak = 0;
  int16_t trough = 0;
  int16_t ticks = 0;

  const int64_t length = wav.Length();
  host.SetProgressWindow(1);
  for (int64_t offset = dataStart - 1 + kMarginBytes; offset <= length - kMarginBytes;
       offset += kReadingStep) {
    const int byte = wav.ByteAt(offset);
    if (byte < 0) break;  // the file could not be read this far
    const int16_t level = static_cast<int16_t>(byte - kCentreLevel);
    if (level > peak) peak = level;
    if (level < trough) trough = level;
    if (++readings == kGroupReadings) {
      upperSum += peak;
      lowerSum += trough;
      ++groups;
      readings = 0;
      peak = 0;
      trough = 0;
      if (++ticks == kGroupsPerTick) {
        host.SetProgressWindow(Percent(offset, length));
        ticks = 0;
      }
    }
  }
  if (groups > 0) {
    settings.m_volumeUpper = upperSum / static_cast<float>(groups) / kFullScale;
    settings.m_volumeLower = lowerSum / static_cast<float>(groups) / kFullScale;
  }
  host.CloseProgressWindow();
}

void ScaleTemplates(const TuningSettings& settings, Templates& templates) {
  if (settings.m_recognitionMethod == kRecognitionDcOffset) return;
  for (int i = 1; i <= kCellSamples; ++i) {
    for (int row : {4, 2, 3, 1}) {
      templates.m_recognition[row][i] = ScaleLevel(templates.m_recognition[row][i], settings);
    }
    templates.m_detection[i] = ScaleLevel(templates.m_detection[i], settings);
  }
}

}  // namespace tavlin
