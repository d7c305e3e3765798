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

VolumeMeasurement::VolumeMeasurement(TuningSettings& settings, Host& host, WavReader& wav,
                                     int64_t dataStart)
    : m_settings(settings), m_host(host), m_wav(wav) {
  if (!settings.m_autoVolume || settings.m_recognitionMethod < RecognitionMethod::Natural ||
      settings.m_recognitionMethod > RecognitionMethod::Triangle2) {
    m_done = true;
    return;
  }
  host.OpenProgressWindow("Auto Volume", 100);
  m_length = wav.Length();
  m_offset = dataStart - 1 + kMarginBytes;
  host.SetProgressWindow(1);
}

bool VolumeMeasurement::Step() {
  if (m_done) return false;
  for (; m_offset <= m_length - kMarginBytes; m_offset += kReadingStep) {
    const int byte = m_wav.ByteAt(m_offset);
    if (byte < 0) break;  // the file could not be read this far
    const int16_t level = static_cast<int16_t>(byte - kCentreLevel);
    if (level > m_peak) m_peak = level;
    if (level < m_trough) m_trough = level;
    if (++m_readings == kGroupReadings) {
      m_upperSum += m_peak;
      m_lowerSum += m_trough;
      ++m_groups;
      m_readings = 0;
      m_peak = 0;
      m_trough = 0;
      if (++m_ticks == kGroupsPerTick) {
        m_host.SetProgressWindow(Percent(m_offset, m_length));
        m_ticks = 0;
        m_offset += kReadingStep;
        return true;
      }
    }
  }
  if (m_groups > 0) {
    m_settings.m_volumeUpper = m_upperSum / static_cast<float>(m_groups) / kFullScale;
    m_settings.m_volumeLower = m_lowerSum / static_cast<float>(m_groups) / kFullScale;
  }
  m_host.CloseProgressWindow();
  m_done = true;
  return false;
}

void MeasureVolume(TuningSettings& settings, Host& host, WavReader& wav, int64_t dataStart) {
  VolumeMeasurement measurement(settings, host, wav, dataStart);
  while (measurement.Step()) {
  }
}

void ScaleTemplates(const TuningSettings& settings, Templates& templates) {
  if (settings.m_recognitionMethod == RecognitionMethod::DcOffset) return;
  for (int i = 1; i <= kCellSamples; ++i) {
    for (int row : {4, 2, 3, 1}) {
      templates.m_recognition[row][i] = ScaleLevel(templates.m_recognition[row][i], settings);
    }
    templates.m_detection[i] = ScaleLevel(templates.m_detection[i], settings);
  }
}

}  // namespace tavlin
