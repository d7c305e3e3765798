// The Monitor's trace drawn into the off-screen picture, and the Status
// window's file-size text.
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "decode/Monitor.h"
#include "session/Conversion.h"
#include "session/Session.h"

namespace tavlin {
namespace {

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kLightBlue{130, 130, 255};
constexpr Rgb kYellow{255, 255, 0};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGrey{50, 60, 70};  // never drawn by the Monitor: shows what was left alone

class MonitorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_session = CreateSession();
    m_session->m_monitor.Fill(kGrey);
    // As a file search leaves it.
    Trace() = MonitorTrace{};
  }
  void Draw(int32_t sample) {
    m_session->m_decoder.m_currentSample = sample;
    MonitorDrawSample(m_session->m_monitor, Trace(), m_session->m_settings, sample);
  }
  Rgb At(int x, int y) const { return m_session->m_monitor.At(x, y); }
  MonitorTrace& Trace() { return m_session->m_run.m_monitorTrace; }

  std::unique_ptr<Session> m_session;
};

TEST_F(MonitorTest, OneSampleRedrawsItsWholeColumn) {
  m_session->m_settings.m_dcOffset = 100;
  Draw(20);
  Draw(20);  // column 2: the trace runs flat at row 20 from column 1
  ASSERT_EQ(Trace().m_x, 2);
  for (int y = 0; y < 256; ++y) {
    Rgb expected = kBlack;  // rows 0 and 255 included
    if (y == 20) expected = kWhite;
    if (y == 47 || y == 208) expected = kLightBlue;  // the default levels, truncated
    if (y == 100) expected = kYellow;                // DcOffset
    if (y == 128) expected = kGreen;                 // centre line
    EXPECT_EQ(At(2, y), expected) << "row " << y;
  }
  EXPECT_EQ(At(3, 0), kGrey);  // the columns ahead are left alone
  EXPECT_EQ(Trace().m_prevX, 2);
  EXPECT_EQ(Trace().m_prevY, 20);
}

TEST_F(MonitorTest, TraceJoinsThePreviousSample) {
  Draw(60);  // from (0, 128) to (1, 60): steep, split over columns 0 and 1
  for (int y = 60; y <= 128; ++y) {
    const bool drawn = At(0, y) == kWhite || At(1, y) == kWhite;
    EXPECT_TRUE(drawn) << "row " << y;
  }
  EXPECT_EQ(At(1, 59), kBlack);
  EXPECT_EQ(At(0, 129), kGrey);  // column 0 is not wiped by column 1's sample
}

TEST_F(MonitorTest, LevelMarksAreTruncatedTowardZero) {
  struct Case {
    float m_upper;
    float m_lower;
    int m_upperRow;  // -1: off the picture
    int m_lowerRow;
  };
  const Case cases[] = {
      {0.9f, -0.9f, 208, 47},    // 128 + 80.99999785 and 128 - 80.99999785
      {1.0f, -1.0f, 218, 38},    // whole levels
      {0.7f, -0.25f, 190, 105},  // 190.99999 and 105.5, both cut down
      {0.0f, 0.0f, 128, 128},    // over the centre line
      {3.0f, -3.0f, -1, -1},     // 398 and -142 fall outside
  };
  for (const Case& c : cases) {
    SetUp();
    m_session->m_settings.m_volumeUpper = c.m_upper;
    m_session->m_settings.m_volumeLower = c.m_lower;
    m_session->m_settings.m_dcOffset = 20;
    Draw(5);
    Draw(5);
    for (int y = 0; y < 256; ++y) {
      const bool blue = At(2, y) == kLightBlue;  // drawn over the green mark at 128
      const bool expected = y == c.m_upperRow || y == c.m_lowerRow;
      EXPECT_EQ(blue, expected) << c.m_upper << " " << c.m_lower << " row " << y;
    }
  }
}

TEST_F(MonitorTest, WrapsFromColumn319ToColumnZero) {
  Trace().m_x = 319;
  Trace().m_prevX = 319;
  Trace().m_prevY = 20;
  Draw(200);
  EXPECT_EQ(Trace().m_x, 0);
  EXPECT_EQ(Trace().m_prevX, 0);
  EXPECT_EQ(Trace().m_prevY, 200);
  // The line starts again in column 0 at the previous level.
  for (int y = 20; y <= 200; ++y) EXPECT_EQ(At(0, y), kWhite) << "row " << y;
  EXPECT_EQ(At(0, 19), kBlack);
  EXPECT_EQ(At(0, 201), kBlack);
  EXPECT_EQ(At(0, 208), kLightBlue);
  EXPECT_EQ(At(319, 100), kGrey);  // no line back across the picture
  Draw(200);
  EXPECT_EQ(Trace().m_x, 1);
  EXPECT_EQ(At(1, 200), kWhite);
}

TEST_F(MonitorTest, OpeningMidRunStartsTheTraceAtColumnOne) {
  Trace().m_x = 57;  // the sweep position is kept
  Trace().m_prevY = 30;
  MonitorOpened(m_session->m_monitor, Trace());
  EXPECT_EQ(At(200, 200), kBlack);  // nothing of an earlier trace is shown
  Draw(128);
  EXPECT_EQ(Trace().m_x, 58);
  for (int x = 1; x <= 58; ++x) EXPECT_EQ(At(x, 128), kWhite) << "column " << x;
  EXPECT_EQ(At(0, 128), kBlack);
}

TEST_F(MonitorTest, BitMarkerIsARedColumnKeptByTheNextSample) {
  Draw(128);
  Draw(128);
  MonitorBitMarker(m_session->m_monitor, Trace());
  for (int y = 0; y < 256; ++y) EXPECT_EQ(At(2, y), kRed) << "row " << y;
  Draw(128);  // the next sample draws column 3 in white again
  EXPECT_EQ(At(3, 128), kWhite);
  EXPECT_EQ(At(2, 0), kRed);
  EXPECT_EQ(At(2, 255), kRed);
  EXPECT_EQ(At(2, 128), kWhite);  // the trace's step from column 2 into column 3
}

TEST_F(MonitorTest, ClearBlackensThePicture) {
  MonitorClear(m_session->m_monitor);
  for (const auto& [x, y] : {std::pair{0, 0}, {319, 0}, {319, 255}, {0, 255}, {160, 128}}) {
    EXPECT_EQ(At(x, y), kBlack) << x << "," << y;
  }
}

TEST(StatusFileSizeText, KilobytesRoundedHalfUp) {
  struct Case {
    int64_t m_length;
    const char* m_text;
  };
  const Case cases[] = {
      {0, "0Kb"},
      {511, "0Kb"},
      {512, "1Kb"},
      {1535, "1Kb"},
      {1536, "2Kb"},
      {1500000, "1465Kb"},
      {40000000, "39063Kb"},      // 39062.5
      {5000000000, "4882813Kb"},  // past 32 bits
  };
  for (const Case& c : cases) EXPECT_EQ(StatusFileSize(c.m_length), c.m_text) << c.m_length;
}

}  // namespace
}  // namespace tavlin
