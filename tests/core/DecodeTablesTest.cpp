// The wave tables, LoadTemplates and RoundToLevel.
#include <gtest/gtest.h>

#include "decode/WaveTables.h"

namespace tavlin {
namespace {

TEST(RoundToLevel, RoundsHalfUpAndTruncatesNegativesTowardZero) {
  struct Case {
    float m_x;
    int m_expected;
  };
  const Case cases[] = {
      {2.5f, 3},          {-2.7f, -2}, {-56.0f, -55}, {0.0f, 0},     {0.49f, 0},
      {127.5f, 128},      {-0.5f, 0},  {-1.5f, -1},   {65536.0f, 0},  // low 16 bits kept
      {32768.0f, -32768},
  };
  for (const Case& c : cases) EXPECT_EQ(RoundToLevel(c.m_x), c.m_expected) << c.m_x;
}

TEST(RoundToLevel, VolumeProductsAsThirtyTwoBitFloats) {
  const float upper = 0.9f;
  EXPECT_EQ(RoundToLevel(static_cast<float>(90.0f * upper)), 81);
  EXPECT_EQ(RoundToLevel(static_cast<float>(-90.0f * upper)), -80);
}

TEST(LoadTemplates, DefaultsTakeSineForRecognitionAndNaturalForDetection) {
  TuningSettings settings;
  Templates templates;
  LoadTemplates(settings, templates);
  const WaveTable& sine = GetWaveTable(WaveTableId::Sine);
  for (int row = 1; row <= 4; ++row) {
    for (int i = 1; i <= 32; ++i) EXPECT_EQ(templates.m_recognition[row][i], sine[row - 1][i - 1]);
  }
  EXPECT_EQ(templates.m_detection[1], 132);   // Natural row 1 starts 132 137 142
  EXPECT_EQ(templates.m_detection[32], 138);  // and ends 204 174 138
  EXPECT_EQ(templates.m_detection[0], 0);     // entries 0 and 33..64 are never written
  EXPECT_EQ(templates.m_detection[33], 0);
}

TEST(LoadTemplates, MethodsPickTheirTables) {
  struct Case {
    int m_recognition;
    int m_detection;
    WaveTableId m_recognitionTable;
    WaveTableId m_detectionTable;
  };
  const Case cases[] = {
      {1, 1, WaveTableId::Natural, WaveTableId::Natural},
      {3, 2, WaveTableId::Square, WaveTableId::Sine},
      {4, 3, WaveTableId::Triangle1, WaveTableId::Square},
      {5, 4, WaveTableId::Triangle2, WaveTableId::Triangle1},  // "Triangle" detection is Triangle 1
      {6, 5, WaveTableId::Natural, WaveTableId::Natural},      // DC Offset and Wave Midpoint
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RecognitionTable(static_cast<RecognitionMethod>(c.m_recognition)),
              c.m_recognitionTable);
    EXPECT_EQ(DetectionTable(static_cast<DetectionMethod>(c.m_detection)), c.m_detectionTable);
  }
}

TEST(WaveTables, AreTheRecordedShapesNotAFormula) {
  const WaveTable& sine = GetWaveTable(WaveTableId::Sine);
  EXPECT_EQ(sine[0][9], 198);   // sample 10
  EXPECT_EQ(sine[0][23], 197);  // sample 24
  const WaveTable& square = GetWaveTable(WaveTableId::Square);
  EXPECT_EQ(square[2][15], 218);
  EXPECT_EQ(square[2][16], 38);
  EXPECT_EQ(GetWaveTable(WaveTableId::Triangle2)[0][0], 127);
  EXPECT_EQ(GetWaveTable(WaveTableId::Natural)[3][31], 136);
}

}  // namespace
}  // namespace tavlin
