#include "decode/TuningFields.h"

#include <cmath>

namespace tavlin {

namespace {

// A level from the hundredths the user gives: upper levels are positive, lower
// ones negative, as the decoder compares them.
float UpperLevel(int hundredths) {
  return static_cast<float>(hundredths) / 100.0f;
}
float LowerLevel(int hundredths) {
  return -(static_cast<float>(hundredths) / 100.0f);
}

const std::array<TuningField, 9> kFields = {{
    {"skip-time",
     "Skip Time",
     TuningUnit::Whole,
     0,
     20,
     0,
     "seconds skipped at each file search",
     {},
     [](const TuningSettings& s) { return int{s.m_skipTime}; },
     [](TuningSettings& s, int v) { s.m_skipTime = static_cast<int8_t>(v); }},
    {"time-threshold",
     "Time Threshold",
     TuningUnit::Whole,
     0,
     12,
     0,
     "samples of slack around a cell",
     {},
     [](const TuningSettings& s) { return int{s.m_timeThreshold}; },
     [](TuningSettings& s, int v) { s.m_timeThreshold = static_cast<int8_t>(v); }},
    {"forward-detection-start",
     "Forward Detection Start",
     TuningUnit::Whole,
     2,
     14,
     0,
     "Wave Midpoint only: how early a cell's end is looked for",
     {},
     [](const TuningSettings& s) { return int{s.m_forwardDetectionStart}; },
     [](TuningSettings& s, int v) { s.m_forwardDetectionStart = static_cast<int8_t>(v); }},
    {"tolerance",
     "Tolerance",
     TuningUnit::Whole,
     40,
     600,
     0,
     "template-tail detection",
     {},
     [](const TuningSettings& s) { return int{s.m_tolerance}; },
     [](TuningSettings& s, int v) { s.m_tolerance = static_cast<int16_t>(v); }},
    {"detection-method", "Method", TuningUnit::Choice, 1, 5, 0, "how a cell's end is found",
     kDetectionMethodNames,
     [](const TuningSettings& s) { return static_cast<int>(s.m_detectionMethod); },
     [](TuningSettings& s, int v) { s.m_detectionMethod = static_cast<DetectionMethod>(v); }},
    {"recognition-method", "Method", TuningUnit::Choice, 1, 6, 0, "how a cell's bit is told",
     kRecognitionMethodNames,
     [](const TuningSettings& s) { return static_cast<int>(s.m_recognitionMethod); },
     [](TuningSettings& s, int v) { s.m_recognitionMethod = static_cast<RecognitionMethod>(v); }},
    {"dc-offset",
     "DC Offset",
     TuningUnit::Whole,
     20,
     230,
     128,
     "the DC Offset method's level",
     {},
     [](const TuningSettings& s) { return int{s.m_dcOffset}; },
     [](TuningSettings& s, int v) { s.m_dcOffset = static_cast<int16_t>(v); }},
    {"volume-upper",
     "+",
     TuningUnit::Hundredths,
     0,
     300,
     0,
     "fixed upper level instead of measuring it (Auto)",
     {},
     [](const TuningSettings& s) { return LevelHundredths(s.m_volumeUpper); },
     [](TuningSettings& s, int v) { s.m_volumeUpper = UpperLevel(v); }},
    {"volume-lower",
     "-",
     TuningUnit::Hundredths,
     0,
     300,
     0,
     "fixed lower level instead of measuring it (Auto)",
     {},
     [](const TuningSettings& s) { return LevelHundredths(s.m_volumeLower); },
     [](TuningSettings& s, int v) { s.m_volumeLower = LowerLevel(v); }},
}};

}  // namespace

std::span<const TuningField> TuningFields() {
  return kFields;
}

const TuningField* FindTuningField(std::string_view name) {
  for (const TuningField& field : kFields) {
    if (field.m_name == name) return &field;
  }
  return nullptr;
}

int LevelHundredths(float level) {
  const double hundredths = std::fabs(static_cast<double>(level) * 100.0);
  if (!std::isfinite(hundredths)) return 0;
  return static_cast<int>(std::lround(std::fmin(hundredths, 1e6)));
}

Outcome CheckTuning(const TuningSettings& settings) {
  for (const TuningField& field : kFields) {
    const int value = field.m_get(settings);
    if (!field.Accepts(value)) {
      return Outcome::Fail(std::string(field.m_name) + " is " + std::to_string(value) +
                           "; it takes " + std::to_string(field.m_minimum) + " to " +
                           std::to_string(field.m_maximum));
    }
  }
  if (settings.m_volumeUpper < 0.0f || settings.m_volumeLower > 0.0f) {
    return Outcome::Fail("the upper level must not be below 0, nor the lower above it");
  }
  return Outcome::Ok();
}

}  // namespace tavlin
