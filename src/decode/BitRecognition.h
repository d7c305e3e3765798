#pragma once
// Bit recognition: the cell boundary tests, the comparison of a cell with the
// four template shapes, and DecodeSample, which runs them for every sample of
// a conversion. The boundary tests and the comparison are also what the bit
// recognition window applies to a stored record, so they are offered here on
// their own, free of any run state.

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "decode/DecoderState.h"
#include "decode/WaveTables.h"

namespace tavlin {

struct TuningSettings;

enum class BitDecision : uint8_t { None, Zero, One };

// Where a recognised bit goes: the tape layer, through the run. A bit's
// effects (a cell started again, the read position moved back, a finished
// file) take hold inside Deliver, before the sample that closed the cell is
// stored: the decoder reads its state afresh after every call.
class BitSink {
 public:
  virtual ~BitSink() = default;
  virtual void Deliver(BitDecision bit) = 0;  // One or Zero
};

// Failed data-mark searches after which a run with a template method gives up.
inline constexpr int kLostAttempts = 10;

// The comparison of a cell W[1..cellEnd] with the template rows, given the
// level before the cell. A rising level (previousLevel < W[2]) picks between a
// one starting high and a zero staying high, a falling level between their
// mirror images, an unchanged level among all four. The cell's last sample is
// paired with entry 32 of the rows, and so on backwards. Changes nothing.
BitDecision CompareWithTemplates(int32_t previousLevel, const SampleWindow& window, int cellEnd,
                                 const Templates& templates);

// Wave Midpoint: the two samples before position p lie on different sides of
// the centre line. Valid for p >= 3.
inline bool MidpointCrossing(const SampleWindow& window, int p) {
  const int before = window[p - 2];
  const int last = window[p - 1];
  return (before > kCentreLevel && last <= kCentreLevel) ||
         (before <= kCentreLevel && last > kCentreLevel);
}

// The midpoint test looks for a crossing from this position on (exclusive).
inline int MidpointTestAfter(int forwardDetectionStart) {
  return 31 - forwardDetectionStart;
}

// The tail test runs from this position on (exclusive).
inline constexpr int kTailTestAfter = 29;

// How far the five samples before position p are from the last five entries
// of the detection template: the samples are rectified about the centre line,
// the template is taken as it is. Valid for p >= 6.
inline int16_t TailScore(const SampleWindow& window, int p, const TemplateRow& detection) {
  int score = 0;
  for (int k = 1; k <= 5; ++k) {
    score += std::abs((detection[33 - k] - kCentreLevel) - std::abs(window[p - k] - kCentreLevel));
  }
  return static_cast<int16_t>(score);
}

// A value rounded to the nearest whole number, ties to even; values far outside
// any level (and NaN) are held to +-1e6 (NaN gives 0).
int NearestWhole(double value);

// A tail score below this closes the cell: Tolerance x VolumeUpper, rounded to
// the nearest whole number, ties to even.
int TailLimit(const TuningSettings& settings);

// The signal search counts a sample as loud above `m_upper` or below
// `m_lower`: 45 x VolumeUpper + 128 and -VolumeLower x -32 + 128, each
// rounded once to the nearest whole number, ties to even.
struct SignalLimits {
  int32_t m_upper = 168;
  int32_t m_lower = 99;
};
SignalLimits SignalSearchLimits(const TuningSettings& settings);

// One sample while the tape signal has not been found, read from `offset`
// (the read position after it): more than 15000 loud samples with no gap of
// more than 40 between two of them make the signal.
void SearchSignal(DecoderState& decoder, const SignalLimits& limits, int64_t offset);

// A cell that has reached this position without a boundary is closed.
inline bool CellTimedOut(int p, int nominalCellEnd, int timeThreshold) {
  return p > nominalCellEnd + timeThreshold;
}

// The "DC Offset" method: the level crossings that make its bits.
inline bool CrossesLevel(int previous, int current, int level) {
  return (previous < level && current >= level) || (previous > level && current <= level);
}
inline bool InMidCell(int p, int timeThreshold) {
  return 15 - timeThreshold < p && p < 17 + timeThreshold;
}
inline bool AtCellEnd(int p, int nominalCellEnd, int timeThreshold) {
  return p > nominalCellEnd - timeThreshold;
}

// The four ways a cell is decided; MarkAttempt picks one while the tape layer
// is trying to recover a lost data mark.
enum class RecognitionVariant : uint8_t { Compare, Normalise, Double, Peaks, PeaksAndMean };
RecognitionVariant VariantForAttempt(int markAttempt);

// Variant 1: stretches W[1..32] so that its peak and trough reach the volume
// levels. Variant 2: doubles W[1..32] about the centre line. Both clamp to
// 0..255 and leave their result in the window.
void NormaliseWindow(SampleWindow& window, float volumeUpper, float volumeLower);
void DoubleWindow(SampleWindow& window);
// Variants 3 and 4: a one when the trough lies deeper than half the peak.
bool PeaksSayOne(const SampleWindow& window, int cellEnd);
bool PeaksAndMeanSayOne(const SampleWindow& window, int cellEnd);

// What the boundary tests use during a file search, worked out from the
// settings and the nominal cell end at every search.
struct CellLimits {
  int32_t m_tailLimit = 81;    // a tail score below this closes a cell
  int32_t m_quietCellEnd = 0;  // up to this cell position no boundary test can fire
};
CellLimits CellTestLimits(const TuningSettings& settings, int nominalCellEnd);

// What recognising a cell needs besides the decoder's state.
struct RecognitionSetup {
  const TuningSettings& m_settings;
  const Templates& m_templates;
  const CellLimits& m_limits;
};

// Decides the bit of the cell that ends at CellPos and delivers it (template
// methods); a cell that cannot be decided keeps growing.
void RecogniseBit(DecoderState& decoder, const RecognitionSetup& setup, BitSink& sink);

// One sample of a conversion (decoder.m_currentSample), after the signal
// search. True when the data mark is lost for good and the run must end.
bool DecodeSample(DecoderState& decoder, const RecognitionSetup& setup, BitSink& sink);

// --- Stretches of samples (the walk's fast path) ---------------------------
//
// Most samples of a cell need nothing but to be stored or counted: no test can
// fire at their position, or the tests run and none fires. TakePlainSamples
// does for each sample of a stretch what SearchSignal and DecodeSample would
// do for it, as long as that is all that happens, and stops before the first
// sample at which a test fires or a cell ends (or whose case it does not
// cover); that sample goes through SearchSignal and DecodeSample as usual. So
// no bit is recognised and nothing leaves the decoder's state inside a
// stretch, and the result is the same as taking the samples one by one.
//
// `levels` are the recording's 8-bit samples from read offset `firstOffset`
// on, each shifted by `shift` (DcOffset - 128) as the walk shifts them.
// Returns how many were taken; decoder.m_currentSample is the last of them.
size_t TakePlainSamples(DecoderState& decoder, const RecognitionSetup& setup,
                        const SignalLimits& signalLimits, std::span<const uint8_t> levels,
                        int32_t shift, int64_t firstOffset);

}  // namespace tavlin
