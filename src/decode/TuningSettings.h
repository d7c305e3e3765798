#pragma once
// What the decoder is tuned with. One instance lives in the Session; the Tuning
// dialog edits it and its "Defaults" button restores the values below.

#include <cstdint>

namespace tavlin {

// RecognitionMethod values (which table the recognition templates come from).
inline constexpr int kRecognitionNatural = 1;
inline constexpr int kRecognitionSine = 2;
inline constexpr int kRecognitionSquare = 3;
inline constexpr int kRecognitionTriangle1 = 4;
inline constexpr int kRecognitionTriangle2 = 5;
inline constexpr int kRecognitionDcOffset = 6;  // no templates; crossings of DcOffset

// DetectionMethod values (how the end of a bit cell is found).
inline constexpr int kDetectionNatural = 1;
inline constexpr int kDetectionSine = 2;
inline constexpr int kDetectionSquare = 3;
inline constexpr int kDetectionTriangle = 4;
inline constexpr int kDetectionWaveMidpoint = 5;  // a crossing of the centre line

struct TuningSettings {
  bool m_autoVolume = true;                      // measure the levels on every run
  float m_volumeUpper = 0.9f;                    // mean positive peak / 96
  float m_volumeLower = -0.9f;                   // mean negative peak / 96, never above 0
  int8_t m_skipTime = 4;                         // seconds skipped at every file search
  int8_t m_timeThreshold = 4;                    // slack in samples around cell positions
  int8_t m_forwardDetectionStart = 6;            // Wave Midpoint: test from 32 - this on
  int16_t m_tolerance = 90;                      // tail-test limit, times VolumeUpper
  int8_t m_detectionMethod = kDetectionWaveMidpoint;
  int8_t m_recognitionMethod = kRecognitionSine;
  int16_t m_dcOffset = 128;                      // every sample is shifted by this - 128
};

}  // namespace tavlin
