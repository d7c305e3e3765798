// Bit recognition: the comparison with the templates, the boundary tests of
// both families, the recognition variants, and the window limits.
#include <gtest/gtest.h>

#include "TapeRecording.h"
#include "decode/BitRecognition.h"
#include "session/Conversion.h"
#include "tape/TapeDecoder.h"

namespace tavlin::test {
namespace {

// The Square rows, unscaled: R1 218, R2 38, R3 218 then 38, R4 38 then 218.
Templates SquareTemplates() {
  TuningSettings settings;
  settings.m_recognitionMethod = RecognitionMethod::Square;
  Templates templates;
  LoadTemplates(settings, templates);
  return templates;
}

// W[from .. from + 31] take the 32 levels of a row; other entries stay.
void PutRow(SampleWindow& window, const TemplateRow& row, int from = 1) {
  for (int i = 1; i <= 32; ++i) window[from + i - 1] = row[i];
}

TEST(CompareWithTemplates, PicksTheCloserShapeForTheLevelChange) {
  const Templates t = SquareTemplates();
  SampleWindow level128{};
  level128.fill(128);
  struct Case {
    const char* m_name;
    int m_previous;  // the level before the cell, against W[2]
    int m_row;       // the row the cell is copied from, 0 for all 128
    BitDecision m_expected;
  };
  const Case cases[] = {
      {"rising, a one starting high", 0, 3, BitDecision::One},
      {"rising, a zero staying high", 0, 1, BitDecision::Zero},
      {"rising, equal sums give a zero", 0, 0, BitDecision::Zero},
      {"falling, a one starting low", 255, 4, BitDecision::One},
      {"falling, a zero staying low", 255, 2, BitDecision::Zero},
      {"unchanged, the one starting high is closest", 218, 3, BitDecision::One},
      {"unchanged, the zero staying low is closest", 38, 2, BitDecision::Zero},
      {"unchanged, all four sums equal: no decision", 128, 0, BitDecision::None},
  };
  for (const Case& c : cases) {
    SampleWindow window = level128;
    if (c.m_row != 0) PutRow(window, t.m_recognition[c.m_row]);
    EXPECT_EQ(CompareWithTemplates(c.m_previous, window, 32, t), c.m_expected) << c.m_name;
  }
}

// The cell's last sample meets entry 32 of the rows: a longer cell is compared
// by its last 32 samples, a shorter one by its samples against the rows' ends.
TEST(CompareWithTemplates, ComparesTheCellFromItsEnd) {
  const Templates t = SquareTemplates();
  SampleWindow window{};
  window.fill(128);
  window[2] = 200;                        // rising from 0
  PutRow(window, t.m_recognition[3], 9);  // W[9..40] is a one
  EXPECT_EQ(CompareWithTemplates(0, window, 40, t), BitDecision::One);
  window.fill(38);
  window[2] = 218;
  EXPECT_EQ(CompareWithTemplates(0, window, 16, t),
            BitDecision::One);  // W[1..16] vs entries 17..32
  EXPECT_EQ(CompareWithTemplates(0, window, 0, t), BitDecision::Zero);  // nothing compared: a tie
}

TEST(BoundaryTests, MidpointCrossingOfTheCentreLine) {
  struct Case {
    int m_before;
    int m_last;
    bool m_crossing;
  };
  const Case cases[] = {{129, 128, true}, {128, 128, false}, {128, 129, true},
                        {127, 129, true}, {200, 250, false}, {0, 128, false}};
  for (const Case& c : cases) {
    SampleWindow window{};
    window[24] = static_cast<int16_t>(c.m_before);
    window[25] = static_cast<int16_t>(c.m_last);
    EXPECT_EQ(MidpointCrossing(window, 26), c.m_crossing) << c.m_before << " " << c.m_last;
  }
}

TEST(BoundaryTests, TailLimitIsToleranceTimesVolumeRoundedToEven) {
  struct Case {
    int m_tolerance;
    float m_upper;
    int m_limit;
  };
  const Case cases[] = {{90, 0.9f, 81},
                        {40, 1.0f, 40},
                        {600, 3.0f, 1800},
                        {90, 0.0f, 0},
                        {45, 0.5f, 22},  // 22.5 to even
                        // The product is taken exactly and rounded once: through a
                        // float these would be the ties 82.5 and 49.5 (82 and 50).
                        {90, 88.0f / 96.0f, 83},
                        {55, 0.9f, 49}};
  for (const Case& c : cases) {
    TuningSettings settings;
    settings.m_tolerance = static_cast<int16_t>(c.m_tolerance);
    settings.m_volumeUpper = c.m_upper;
    EXPECT_EQ(TailLimit(settings), c.m_limit) << c.m_tolerance << " x " << c.m_upper;
  }
}

TEST(BoundaryTests, SignalSearchLimitsAreRoundedOnce) {
  struct Case {
    float m_upper;
    float m_lower;
    int m_high;
    int m_low;
  };
  const Case cases[] = {
      {0.9f, -0.9f, 168, 99},            // the defaults
      {80.0f / 96.0f, -0.5f, 165, 112},  // 165.4999991 exactly; 165.5 through a float
      {0.0f, 0.0f, 128, 128},
  };
  for (const Case& c : cases) {
    TuningSettings settings;
    settings.m_volumeUpper = c.m_upper;
    settings.m_volumeLower = c.m_lower;
    const SignalLimits limits = SignalSearchLimits(settings);
    EXPECT_EQ(limits.m_upper, c.m_high) << c.m_upper;
    EXPECT_EQ(limits.m_lower, c.m_low) << c.m_lower;
  }
}

TEST(BoundaryTests, TailScoreRectifiesTheSamplesOnly) {
  TuningSettings settings;
  settings.m_detectionMethod = DetectionMethod::Natural;  // D[28..32] - 128: 83 90 76 46 10
  Templates t;
  LoadTemplates(settings, t);
  SampleWindow window{};
  const int rectified[] = {83, 90, 76, 46, 10};
  for (int k = 0; k < 5; ++k) window[25 + k] = static_cast<int16_t>(128 - rectified[k]);
  EXPECT_EQ(TailScore(window, 30, t.m_detection), 0);  // below the centre counts as above
  window[29] = 128 + 90;
  EXPECT_EQ(TailScore(window, 30, t.m_detection), 80);
}

TEST(RecognitionVariants, AttemptPicksTheVariant) {
  using V = RecognitionVariant;
  const V expected[] = {V::Compare,      V::Normalise, V::Double,  V::Peaks,
                        V::PeaksAndMean, V::Compare,   V::Compare, V::Compare,
                        V::Compare,      V::Compare,   V::Compare};
  for (int attempt = 0; attempt <= 10; ++attempt) {
    EXPECT_EQ(VariantForAttempt(attempt), expected[attempt]) << attempt;
  }
}

TEST(RecognitionVariants, PeaksSayOneWhenTheTroughIsDeeperThanHalfThePeak) {
  struct Case {
    int m_trough;
    bool m_one;
  };
  for (const Case& c : {Case{-21, true}, Case{-20, false}}) {
    SampleWindow window{};
    window.fill(128);
    window[5] = 128 + 40;
    window[20] = static_cast<int16_t>(128 + c.m_trough);
    EXPECT_EQ(PeaksSayOne(window, 32), c.m_one) << c.m_trough;
  }
}

// The mean is taken of the levels themselves (about 128), the peak and trough
// about the centre: a window whose mean lies above its peak's height says one.
TEST(RecognitionVariants, PeaksAndMeanOnAQuietWindowSayOne) {
  SampleWindow window{};
  window.fill(128);
  EXPECT_TRUE(PeaksAndMeanSayOne(window, 32));
}

TEST(RecognitionVariants, NormaliseStretchesToTheVolumeLevels) {
  SampleWindow window{};
  window.fill(128);
  window[3] = 128 + 45;  // the peak: 45 x (0.9 x 128 / 45) = 115.2
  window[4] = 128 - 30;  // the trough: -115.2, truncated after adding 0.5
  window[5] = 128 + 15;  // a third of the peak: 38.4
  window[40] = 7;        // beyond entry 32: left alone
  NormaliseWindow(window, 0.9f, -0.9f);
  EXPECT_EQ(window[3], 243);
  EXPECT_EQ(window[4], 14);
  EXPECT_EQ(window[5], 166);
  EXPECT_EQ(window[6], 128);
  EXPECT_EQ(window[40], 7);

  SampleWindow low{};  // no level above the centre: entries at 128 stay
  low.fill(128);
  low[2] = 100;
  NormaliseWindow(low, 0.9f, -0.9f);
  EXPECT_EQ(low[1], 128);
  EXPECT_EQ(low[2], 14);  // -28 x 4.114 = -115.2, truncated after adding 0.5
}

// The stretch factor VolumeLower x 128 / trough is exact; only its product with
// the level is rounded to a float (a float factor would make this 85).
TEST(RecognitionVariants, NormaliseRoundsOnlyTheProduct) {
  SampleWindow window{};
  window.fill(128);
  window[2] = 104;  // the trough: -24
  window[3] = 119;  // level -9
  window[4] = 150;  // a peak, for the levels above the centre
  NormaliseWindow(window, 0.9f, -89.0f / 96.0f);
  EXPECT_EQ(window[3], 84);
}

TEST(RecognitionVariants, DoubleAboutTheCentreAndClamp) {
  struct Case {
    int m_in;
    int m_out;
  };
  const Case cases[] = {{150, 172}, {100, 73}, {250, 255}, {0, 0}, {128, 128}};
  for (const Case& c : cases) {
    SampleWindow window{};
    window[7] = static_cast<int16_t>(c.m_in);
    DoubleWindow(window);
    EXPECT_EQ(window[7], c.m_out) << c.m_in;
  }
}

// --- DecodeSample, one sample at a time, with the tape layer behind it -----

class DecodeSampleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_wav.OpenMemory(m_samples);
    m_session->m_tape.StartFile();
    DecoderState& d = m_session->m_decoder;
    d.m_nominalCellEnd = 33;
    d.m_signalFound = true;
    d.m_cellPos = 1;
    Prepare();
  }
  void Prepare() {
    LoadTemplates(m_session->m_settings, m_session->m_templates);
    m_limits = CellTestLimits(m_session->m_settings, m_session->m_decoder.m_nominalCellEnd);
  }
  bool Sample(int level) {
    m_session->m_decoder.m_currentSample = level;
    const RecognitionSetup setup{m_session->m_settings, m_session->m_templates, m_limits};
    return DecodeSample(m_session->m_decoder, setup, m_run);
  }
  // Bits the tape layer has received while searching for a data mark.
  int BitsDelivered() const { return m_session->m_tape.m_block.m_searchBits; }
  DecoderState& Decoder() { return m_session->m_decoder; }

  std::unique_ptr<Session> m_session = CreateSession();
  RunHost m_host;
  std::vector<uint8_t> m_samples = std::vector<uint8_t>(1000, 128);
  WavReader m_wav;
  ConversionRun m_run{*m_session, m_host, m_wav};  // the tape layer behind the recogniser
  CellLimits m_limits;
};

// With Wave Midpoint detection the tail test runs whenever the midpoint test
// did not decide (p too small or no crossing); with another detection method
// it runs from position 30.
TEST_F(DecodeSampleTest, TailTestRunsWhereTheMidpointTestDidNotFire) {
  struct Case {
    DetectionMethod m_detection;
    int m_cellPos;
    bool m_crossing;  // W[p-2], W[p-1] cross the centre
    int m_score;      // the tail score, against a limit of 81
    bool m_fires;
  };
  const Case cases[] = {
      {DetectionMethod::WaveMidpoint, 30, false, 80, true},   // no crossing: the tail decides
      {DetectionMethod::WaveMidpoint, 30, false, 81, false},  // ... and 81 is not below 81
      {DetectionMethod::WaveMidpoint, 30, true, 500, true},   // the crossing decides
      {DetectionMethod::WaveMidpoint, 25, true, 0, false},    // before 31 - F and before the tail
      {DetectionMethod::Natural, 29, false, 0, false},        // the tail test starts after 29
      {DetectionMethod::Natural, 30, false, 80, true},
      {DetectionMethod::Natural, 30, true, 81, false},  // a crossing means nothing here
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(c.m_detection) << " p " << c.m_cellPos
                                      << " score " << c.m_score);
    SetUp();
    m_session->m_settings.m_detectionMethod = c.m_detection;
    Prepare();
    // The detection row is Natural row 1 for both methods: D[28..32] - 128 is
    // 83 90 76 46 10. The last five samples match it but for their last one.
    const int p = c.m_cellPos;
    SampleWindow& w = Decoder().m_sampleWindow;
    w.fill(200);
    const int rectified[] = {83, 90, 76, 46, 10};
    for (int k = 0; k < 5; ++k) w[p - 5 + k] = static_cast<int16_t>(128 + rectified[k]);
    w[p - 1] = static_cast<int16_t>(128 + 10 + c.m_score);  // score = |10 - (10 + s)|
    if (c.m_crossing) w[p - 1] = static_cast<int16_t>(128 - 10 - c.m_score);
    if (!c.m_crossing && c.m_score > 117) FAIL() << "the case would cross the centre";
    Decoder().m_cellPos = static_cast<int16_t>(p);
    Decoder().m_lastCellLevel = 0;
    Sample(200);
    EXPECT_EQ(BitsDelivered(), c.m_fires ? 1 : 0);
    EXPECT_EQ(Decoder().m_cellPos, c.m_fires ? 2 : p + 1);  // a bit starts the next cell
  }
}

// A cell whose comparison keeps finding no winner grows to the window's end;
// the sample that would go past entry 64 closes it without a bit and starts
// the next cell.
TEST_F(DecodeSampleTest, CellThatWouldGrowPastTheWindowIsClosedWithoutABit) {
  Templates& t = m_session->m_templates;
  for (int row = 2; row <= 4; ++row) t.m_recognition[row] = t.m_recognition[1];
  Decoder().m_sampleWindow.fill(128);
  Decoder().m_sampleWindow[0] = -7;  // never written
  Decoder().m_lastCellLevel = 128;   // unchanged level, four equal sums
  Decoder().m_cellPos = 38;
  for (int p = 38; p <= 64; ++p) Sample(128);  // time-out every sample, no decision
  EXPECT_EQ(Decoder().m_cellPos, 65);
  Sample(99);
  EXPECT_EQ(Decoder().m_cellPos, 2);
  EXPECT_EQ(Decoder().m_sampleWindow[1], 99);
  EXPECT_EQ(Decoder().m_sampleWindow[0], -7);
  EXPECT_EQ(BitsDelivered(), 0);
}

// Early in a cell the sample is only stored; the boundary tests start at
// position 26 with the defaults (31 - ForwardDetectionStart).
TEST_F(DecodeSampleTest, SamplesBeforeTheTestsAreOnlyStored) {
  for (int p = 1; p <= 25; ++p) {
    Decoder().m_sampleWindow[p - 1] = p % 2 ? 200 : 50;  // crossings everywhere
    EXPECT_FALSE(Sample(p % 2 ? 50 : 200));
  }
  EXPECT_EQ(Decoder().m_cellPos, 26);
  EXPECT_EQ(BitsDelivered(), 0);
  EXPECT_EQ(Decoder().m_sampleWindow[25], 50);
}

// Without the signal nothing is stored and no cell grows.
TEST_F(DecodeSampleTest, NothingGrowsBeforeTheSignal) {
  Decoder().m_signalFound = false;
  for (int i = 0; i < 100; ++i) Sample(i % 2 ? 250 : 0);
  EXPECT_EQ(Decoder().m_cellPos, 1);
  EXPECT_EQ(BitsDelivered(), 0);
}

// The tenth failed data-mark search, counted on a bit this sample delivered,
// ends the run: for the template methods and for "DC Offset" alike.
TEST_F(DecodeSampleTest, TenthFailedSearchReportsTheMarkLost) {
  for (RecognitionMethod method : {RecognitionMethod::Sine, RecognitionMethod::DcOffset}) {
    SCOPED_TRACE(static_cast<int>(method));
    SetUp();
    m_session->m_settings.m_recognitionMethod = method;
    Prepare();
    TapeBlockState& block = m_session->m_tape.m_block;
    block.m_recordNumber = 1;
    block.m_searchBits = 99;
    Decoder().m_markAttempt = 9;
    bool lost = false;
    if (method == RecognitionMethod::DcOffset) {
      Decoder().m_cellPos = 30;
      Decoder().m_previousSample = 200;
      lost = Sample(50);  // a crossing at the cell's end: a zero
    } else {
      PutRow(Decoder().m_sampleWindow, m_session->m_templates.m_recognition[1], 7);
      Decoder().m_sampleWindow[2] = 200;  // rising from the last cell's level
      Decoder().m_cellPos = 38;
      Decoder().m_lastCellLevel = 0;
      lost = Sample(m_session->m_templates.m_recognition[1][32]);  // time-out: a zero
    }
    EXPECT_TRUE(lost);
    EXPECT_EQ(Decoder().m_markAttempt, 10);
  }
}

// The "DC Offset" method: crossings of the DcOffset level in the middle of a
// cell mark a one, at its end close it.
TEST_F(DecodeSampleTest, DcOffsetCrossingsByPositionInTheCell) {
  struct Case {
    int m_cellPos;
    bool m_midBefore;
    int m_ones;  // bits delivered: ones and zeros
    int m_zeros;
    int m_cellPosAfter;
    bool m_midAfter;
  };
  const Case cases[] = {
      {11, false, 0, 0, 12, false}, {12, false, 0, 0, 17, true},  {20, false, 0, 0, 17, true},
      {15, true, 0, 0, 16, true},   {21, false, 0, 0, 22, false}, {29, false, 0, 0, 30, false},
      {30, false, 0, 1, 2, false},  {30, true, 1, 0, 2, false},   {45, false, 0, 1, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "p " << c.m_cellPos << " mid " << c.m_midBefore);
    SetUp();
    m_session->m_settings.m_recognitionMethod = RecognitionMethod::DcOffset;
    Prepare();
    Decoder().m_cellPos = static_cast<int16_t>(c.m_cellPos);
    Decoder().m_midCrossing = c.m_midBefore;
    Decoder().m_previousSample = 20;
    Sample(128);  // reaches the level from below: a crossing
    EXPECT_EQ(BitsDelivered(), c.m_ones + c.m_zeros);
    EXPECT_EQ(m_session->m_tape.m_block.m_bitCount, c.m_ones);
    EXPECT_EQ(Decoder().m_cellPos, c.m_cellPosAfter);
    EXPECT_EQ(Decoder().m_midCrossing, c.m_midAfter);
    EXPECT_EQ(Decoder().m_previousSample, 128);
  }
}

TEST_F(DecodeSampleTest, DcOffsetTimeOutClosesTheCell) {
  struct Case {
    bool m_mid;
    int m_zeros;  // a cell with a mid crossing but no end crossing is dropped
  };
  for (const Case& c : {Case{false, 1}, Case{true, 0}}) {
    SetUp();
    m_session->m_settings.m_recognitionMethod = RecognitionMethod::DcOffset;
    Prepare();
    Decoder().m_cellPos = 37;
    Decoder().m_midCrossing = c.m_mid;
    Decoder().m_previousSample = 128;  // a previous sample on the level never crosses
    Sample(0);
    EXPECT_EQ(BitsDelivered(), c.m_zeros);
    EXPECT_EQ(Decoder().m_cellPos, 1);
    EXPECT_EQ(Decoder().m_midCrossing, c.m_mid);
  }
}

// Every sample is shifted by DcOffset - 128 and the method's level is
// DcOffset, so its crossings fall where the bytes cross 128, whatever the
// setting: the same recording decodes the same. (The signal search sees the
// shifted samples too; far from 128 only one half-wave counts, so the whole
// leader is read.)
TEST(DcOffsetRun, LevelSettingDoesNotMoveTheCrossings) {
  TapeBits tape;
  std::vector<Record> records = {PatternRecord(1), PatternRecord(2)};
  tape.File(records);
  Rendered rendered = Render(tape, WaveTableId::Square);
  AddSilence(rendered.m_samples, 4410);
  const std::vector<uint8_t> wav = WavFile(rendered.m_samples);
  for (int level : {20, 100, 128, 160, 230}) {
    SCOPED_TRACE(level);
    auto session = CreateSession();
    session->m_settings.m_recognitionMethod = RecognitionMethod::DcOffset;
    session->m_settings.m_dcOffset = static_cast<int16_t>(level);
    session->m_settings.m_skipTime = 0;
    RunHost host;
    const Conversion run = Convert(*session, host, wav);
    EXPECT_EQ(run.m_result.m_filesFinished, 1);
    EXPECT_EQ(FiadData(*session, "TAPE1", 2), Flatten(records));
  }
}

}  // namespace
}  // namespace tavlin::test
