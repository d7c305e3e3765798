#pragma once
// What the decoder is tuned with. One instance lives in the Session; the Tuning
// dialog edits it and its "Defaults" button restores the values below.

#include <cstdint>

namespace tavlin {

// Which table the recognition templates come from. The numbers are those the
// Tuning dialog and the command line show (1 to 6).
enum class RecognitionMethod : int8_t {
  Natural = 1,
  Sine,
  Square,
  Triangle1,
  Triangle2,
  DcOffset,  // no templates; crossings of DcOffset
};

// How the end of a bit cell is found (1 to 5 as shown).
enum class DetectionMethod : int8_t {
  Natural = 1,
  Sine,
  Square,
  Triangle,
  WaveMidpoint,  // a crossing of the centre line
};

struct TuningSettings {
  bool m_autoVolume = true;            // measure the levels on every run
  float m_volumeUpper = 0.9f;          // mean positive peak / 96
  float m_volumeLower = -0.9f;         // mean negative peak / 96, never above 0
  int8_t m_skipTime = 4;               // seconds skipped at every file search
  int8_t m_timeThreshold = 4;          // slack in samples around cell positions
  int8_t m_forwardDetectionStart = 6;  // Wave Midpoint: test from 32 - this on
  int16_t m_tolerance = 90;            // tail-test limit, times VolumeUpper
  DetectionMethod m_detectionMethod = DetectionMethod::WaveMidpoint;
  RecognitionMethod m_recognitionMethod = RecognitionMethod::Sine;
  int16_t m_dcOffset = 128;  // every sample is shifted by this - 128
};

}  // namespace tavlin
