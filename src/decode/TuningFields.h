#pragma once
// The tuning settings as a table: each field's name on the command line, its
// label in the Tuning dialog, its range and default, and how the value the user
// sees relates to the stored one. The dialog's spins, the command line's
// parser and its help text, and the manual page are all made from this table,
// so a limit is written once.

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "core/Outcome.h"
#include "decode/TuningSettings.h"

namespace tavlin {

enum class TuningUnit {
  Whole,       // a whole number as it is stored
  Hundredths,  // a volume level: the user sees 100 x its size (0.90 as 90)
  Choice,      // one of the names of m_choices, numbered from 1
};

struct TuningField {
  std::string_view m_name;   // the command line's option without "--"
  std::string_view m_label;  // the Tuning dialog's label
  TuningUnit m_unit = TuningUnit::Whole;
  int m_minimum = 0;  // in the field's unit
  int m_maximum = 0;
  // The Tuning dialog shows the value less this (the DC level as a shift).
  int m_shownOffset = 0;
  std::string_view m_summary;  // what it does, for --help and the manual
  std::span<const std::string_view> m_choices;
  int (*m_get)(const TuningSettings&) = nullptr;  // in the field's unit
  void (*m_set)(TuningSettings&, int) = nullptr;

  int Default() const { return m_get(TuningSettings{}); }
  bool Accepts(int value) const { return value >= m_minimum && value <= m_maximum; }
};

inline constexpr std::array<std::string_view, 5> kDetectionMethodNames = {
    "Natural", "Sine", "Square", "Triangle", "Wave Midpoint"};
inline constexpr std::array<std::string_view, 6> kRecognitionMethodNames = {
    "Natural", "Sine", "Square", "Triangle 1", "Triangle 2", "DC Offset"};

// Under "Auto" the levels are measured on every run; what is stored meanwhile
// (and what OK stores while Auto is pressed) is this pair.
inline constexpr float kAutoVolumeUpper = 0.9f;
inline constexpr float kAutoVolumeLower = -0.9f;

// The fields in the order --help lists them.
std::span<const TuningField> TuningFields();
// The field of that name, or nullptr.
const TuningField* FindTuningField(std::string_view name);

// A level as the spin shows it: 100 x its size, rounded to the nearest whole.
int LevelHundredths(float level);

// Every field within its range; the message names the first that is not.
Outcome CheckTuning(const TuningSettings& settings);

}  // namespace tavlin
