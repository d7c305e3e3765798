// Bit recognition: when a bit cell ends, and whether it held a one or a zero.
// Every cell starts with a change of polarity; a one has a second change in
// its middle. The template methods compare the cell with the recorded shapes;
// the "DC Offset" method times the crossings of its level.

#include "decode/BitRecognition.h"

#include <algorithm>

#include "decode/TuningSettings.h"

namespace tavlin {

namespace {

constexpr int kWindowLast = kTemplateEntries - 1;  // W[64]
constexpr int kHitsForSignal = 15000;              // hits without a long gap that make a signal
constexpr int64_t kLongestHitGap = 40;             // samples between two hits of one signal

// The distance of the cell's last n samples from the last n entries of a row.
int16_t Distance(const int16_t* cell, const int16_t* row, int n) {
  int sum = 0;
  if (n == kCellSamples) {  // the usual case, in a form the compiler vectorises
    for (int k = 0; k < kCellSamples; ++k) sum += std::abs(cell[k] - row[k]);
  } else {
    for (int k = 0; k < n; ++k) sum += std::abs(cell[k] - row[k]);
  }
  // The sums are 16-bit: they wrap as a 16-bit running total would.
  return static_cast<int16_t>(sum);
}

int16_t ClampLevel(int level) {
  return static_cast<int16_t>(std::clamp(level, 0, 255));
}

struct PeakAndTrough {
  int m_peak = 0;    // the largest level above the centre, 0 when none
  int m_trough = 0;  // the deepest level below the centre, 0 when none
};

PeakAndTrough FindPeakAndTrough(const SampleWindow& window, int last) {
  PeakAndTrough result;
  for (int i = 1; i <= last; ++i) {
    const int level = window[i] - kCentreLevel;
    result.m_peak = std::max(result.m_peak, level);
    result.m_trough = std::min(result.m_trough, level);
  }
  return result;
}

bool TroughDeeperThanHalfPeak(int peak, int trough) {
  const int16_t p = static_cast<int16_t>(peak);
  const int16_t t = static_cast<int16_t>(trough);
  return p + p / 2.0 < std::abs(p - t);
}

int ClampCellEnd(int cellEnd) {
  return std::clamp(cellEnd, 0, kWindowLast);
}

// Hands a decided bit on; true when the data mark is now lost for good.
bool Deliver(DecoderState& decoder, BitSink& sink, BitDecision bit) {
  if (bit != BitDecision::None) sink.Deliver(bit);
  return decoder.m_markAttempt == kLostAttempts;
}

bool DecodeSampleDcOffset(DecoderState& decoder, const TuningSettings& settings, BitSink& sink) {
  const int threshold = settings.m_timeThreshold;
  const int cellEnd = decoder.m_nominalCellEnd;
  const int sample = decoder.m_currentSample;

  if (CrossesLevel(decoder.m_previousSample, sample, settings.m_dcOffset)) {
    if (InMidCell(decoder.m_cellPos, threshold)) {
      if (!decoder.m_midCrossing) decoder.m_cellPos = 16;
      decoder.m_midCrossing = true;
    }
    if (AtCellEnd(decoder.m_cellPos, cellEnd, threshold) && decoder.m_midCrossing) {
      if (Deliver(decoder, sink, BitDecision::One)) return true;
      decoder.m_midCrossing = false;
    }
    if (AtCellEnd(decoder.m_cellPos, cellEnd, threshold) && !decoder.m_midCrossing) {
      if (Deliver(decoder, sink, BitDecision::Zero)) return true;
    }
  }
  if (decoder.m_signalFound) {
    ++decoder.m_cellPos;
    if (CellTimedOut(decoder.m_cellPos, cellEnd, threshold)) {
      // A cell with a mid crossing but no end crossing is dropped.
      if (!decoder.m_midCrossing && Deliver(decoder, sink, BitDecision::Zero)) return true;
      decoder.m_cellPos = 1;
    }
  }
  decoder.m_previousSample = static_cast<int16_t>(sample);
  return false;
}

// --- The stretches of TakePlainSamples --------------------------------------

// Template methods before the signal is found, with the cell at an early
// position (it stays at 1 all through a search): DecodeSample neither tests
// nor stores there, so a sample only counts for the signal search. A quiet
// sample changes nothing; a loud one is a hit, taken here unless it is the hit
// that finds the signal.
size_t SearchStretch(DecoderState& decoder, const SignalLimits& limits,
                     std::span<const uint8_t> levels, int32_t shift, int64_t firstOffset) {
  int hitCount = decoder.m_hitCount;
  int64_t lastHitOffset = decoder.m_lastHitOffset;
  size_t taken = 0;
  for (; taken < levels.size(); ++taken) {
    const int32_t sample = levels[taken] + shift;
    if (sample <= limits.m_upper && sample >= limits.m_lower) continue;
    const int64_t offset = firstOffset + static_cast<int64_t>(taken) + 1;  // after the sample
    const int hits = offset - lastHitOffset > kLongestHitGap ? 0 : hitCount + 1;
    if (hits > kHitsForSignal) break;
    hitCount = hits;
    lastHitOffset = offset;
  }
  decoder.m_hitCount = static_cast<int16_t>(hitCount);
  decoder.m_lastHitOffset = lastHitOffset;
  return taken;
}

// Template methods once the signal is found. Up to the quiet end no boundary
// test can fire (CellTestLimits) and the cell cannot time out, so the samples
// are only stored. After it the tests run for every sample; while neither
// fires and the cell neither times out nor outgrows the window, DecodeSample
// would only store the sample as well.
size_t CellStretch(DecoderState& decoder, const RecognitionSetup& setup,
                   std::span<const uint8_t> levels, int32_t shift) {
  const TuningSettings& settings = setup.m_settings;
  SampleWindow& window = decoder.m_sampleWindow;
  const int quietEnd = setup.m_limits.m_quietCellEnd;
  const size_t count = levels.size();
  int p = decoder.m_cellPos;
  size_t taken = 0;

  if (p >= 1 && p <= quietEnd) {
    const size_t stored = std::min<size_t>(static_cast<size_t>(quietEnd - p + 1), count);
    int16_t* to = window.data() + p;
    for (size_t i = 0; i < stored; ++i) to[i] = static_cast<int16_t>(levels[i] + shift);
    p += static_cast<int>(stored);
    taken = stored;
  }

  const bool midpoint = settings.m_detectionMethod == DetectionMethod::WaveMidpoint;
  const int midpointAfter = MidpointTestAfter(settings.m_forwardDetectionStart);
  const TemplateRow& detection = setup.m_templates.m_detection;
  while (taken < count && p > quietEnd && p <= kWindowLast &&
         !CellTimedOut(p, decoder.m_nominalCellEnd, settings.m_timeThreshold)) {
    if (midpoint && p > midpointAfter && MidpointCrossing(window, p)) break;
    if (p > kTailTestAfter && TailScore(window, p, detection) < setup.m_limits.m_tailLimit) break;
    window[p] = static_cast<int16_t>(levels[taken] + shift);
    ++p;
    ++taken;
  }
  decoder.m_cellPos = static_cast<int16_t>(p);
  return taken;
}

// The "DC Offset" method once the signal is found: a crossing of its level
// acts only in mid-cell and at the cell's end, and the count acts only when
// the cell times out. Any other sample moves the count on and becomes the
// previous sample.
size_t DcOffsetStretch(DecoderState& decoder, const TuningSettings& settings,
                       std::span<const uint8_t> levels, int32_t shift) {
  const int threshold = settings.m_timeThreshold;
  const int cellEnd = decoder.m_nominalCellEnd;
  int p = decoder.m_cellPos;
  int previous = decoder.m_previousSample;
  size_t taken = 0;
  for (; taken < levels.size(); ++taken) {
    const int sample = levels[taken] + shift;
    if (CrossesLevel(previous, sample, settings.m_dcOffset) &&
        (InMidCell(p, threshold) || AtCellEnd(p, cellEnd, threshold))) {
      break;
    }
    if (CellTimedOut(p + 1, cellEnd, threshold)) break;
    ++p;
    previous = static_cast<int16_t>(sample);
  }
  decoder.m_cellPos = static_cast<int16_t>(p);
  decoder.m_previousSample = static_cast<int16_t>(previous);
  return taken;
}

}  // namespace

BitDecision CompareWithTemplates(int32_t previousLevel, const SampleWindow& window, int cellEnd,
                                 const Templates& templates) {
  const int p = ClampCellEnd(cellEnd);
  const int n = std::min(p, kCellSamples);
  const int16_t* cell = window.data() + p - n + 1;  // W[p-n+1 .. p]
  const int first = kCellSamples - n + 1;           // paired with W[p-n+1]
  const auto& rows = templates.m_recognition;
  const int level = window[2];

  if (previousLevel < level) {  // the level rose across the boundary
    const int16_t s3 = Distance(cell, rows[3].data() + first, n);
    const int16_t s1 = Distance(cell, rows[1].data() + first, n);
    return s3 < s1 ? BitDecision::One : BitDecision::Zero;
  }
  if (previousLevel > level) {  // the level fell
    const int16_t s4 = Distance(cell, rows[4].data() + first, n);
    const int16_t s2 = Distance(cell, rows[2].data() + first, n);
    return s4 < s2 ? BitDecision::One : BitDecision::Zero;
  }
  const int16_t s3 = Distance(cell, rows[3].data() + first, n);
  const int16_t s1 = Distance(cell, rows[1].data() + first, n);
  const int16_t s4 = Distance(cell, rows[4].data() + first, n);
  const int16_t s2 = Distance(cell, rows[2].data() + first, n);
  if (s3 < s1 && s3 < s2) return BitDecision::One;
  if (s1 < s3 && s1 < s4) return BitDecision::Zero;
  if (s4 < s2 && s4 < s1) return BitDecision::One;
  if (s2 < s4 && s2 < s3) return BitDecision::Zero;
  return BitDecision::None;
}

int TailLimit(const TuningSettings& settings) {
  // Exact product, one rounding: through a float, 90 x 0.9166667 would become
  // the tie 82.5 and round to 82 instead of 83.
  const double limit = settings.m_tolerance * static_cast<double>(settings.m_volumeUpper);
  return NearestWhole(limit);
}

int NearestWhole(double value) {
  if (!std::isfinite(value)) return 0;
  return static_cast<int>(std::nearbyint(std::clamp(value, -1.0e6, 1.0e6)));
}

SignalLimits SignalSearchLimits(const TuningSettings& settings) {
  return SignalLimits{NearestWhole(45.0 * static_cast<double>(settings.m_volumeUpper) + 128.0),
                      NearestWhole(-static_cast<double>(settings.m_volumeLower) * -32.0 + 128.0)};
}

void SearchSignal(DecoderState& decoder, const SignalLimits& limits, int64_t offset) {
  const int32_t sample = decoder.m_currentSample;
  if (sample <= limits.m_upper && sample >= limits.m_lower) return;
  ++decoder.m_hitCount;
  if (offset - decoder.m_lastHitOffset > kLongestHitGap) decoder.m_hitCount = 0;
  decoder.m_lastHitOffset = offset;
  if (decoder.m_hitCount > kHitsForSignal) decoder.m_signalFound = true;
}

RecognitionVariant VariantForAttempt(int markAttempt) {
  switch (markAttempt) {
    case 1:
      return RecognitionVariant::Normalise;
    case 2:
      return RecognitionVariant::Double;
    case 3:
      return RecognitionVariant::Peaks;
    case 4:
      return RecognitionVariant::PeaksAndMean;
    default:
      return RecognitionVariant::Compare;
  }
}

void NormaliseWindow(SampleWindow& window, float volumeUpper, float volumeLower) {
  const PeakAndTrough extremes = FindPeakAndTrough(window, kCellSamples);
  for (int i = 1; i <= kCellSamples; ++i) {
    const int level = window[i] - kCentreLevel;
    // A level at the centre stays there (and a window without a peak divides
    // nothing by it).
    if (level == 0) continue;
    // The stretch factor is exact; only its product with the level is taken
    // to a float before rounding.
    const double factor = level < 0 ? static_cast<double>(volumeLower) * 128.0 / extremes.m_trough
                                    : static_cast<double>(volumeUpper) * 128.0 / extremes.m_peak;
    const auto product = static_cast<float>(level * factor);
    window[i] = ClampLevel(RoundToLevel(product) + kCentreLevel);
  }
}

void DoubleWindow(SampleWindow& window) {
  for (int i = 1; i <= kCellSamples; ++i) {
    const float product = static_cast<float>((window[i] - kCentreLevel) * 2);
    window[i] = ClampLevel(RoundToLevel(product) + kCentreLevel);
  }
}

bool PeaksSayOne(const SampleWindow& window, int cellEnd) {
  const PeakAndTrough extremes = FindPeakAndTrough(window, ClampCellEnd(cellEnd));
  return TroughDeeperThanHalfPeak(extremes.m_peak, extremes.m_trough);
}

bool PeaksAndMeanSayOne(const SampleWindow& window, int cellEnd) {
  const int p = ClampCellEnd(cellEnd);
  if (p < 1) return false;
  int32_t sum = 0;
  for (int i = 1; i <= p; ++i) sum += window[i];
  const int32_t mean = sum / p;
  const PeakAndTrough extremes = FindPeakAndTrough(window, p);
  const int trough = std::abs(extremes.m_trough) - mean;
  const int peak = std::abs(extremes.m_peak) - mean;
  return TroughDeeperThanHalfPeak(peak, trough);
}

void RecogniseBit(DecoderState& decoder, const RecognitionSetup& setup, BitSink& sink) {
  SampleWindow& window = decoder.m_sampleWindow;
  const int p = ClampCellEnd(decoder.m_cellPos);

  BitDecision bit = BitDecision::None;
  const RecognitionVariant variant = VariantForAttempt(decoder.m_markAttempt);
  if (variant == RecognitionVariant::Peaks) {
    bit = PeaksSayOne(window, p) ? BitDecision::One : BitDecision::Zero;
  } else if (variant == RecognitionVariant::PeaksAndMean) {
    bit = PeaksAndMeanSayOne(window, p) ? BitDecision::One : BitDecision::Zero;
  } else {
    if (variant == RecognitionVariant::Normalise) {
      NormaliseWindow(window, setup.m_settings.m_volumeUpper, setup.m_settings.m_volumeLower);
    } else if (variant == RecognitionVariant::Double) {
      DoubleWindow(window);
    }
    bit = CompareWithTemplates(decoder.m_lastCellLevel, window, p, setup.m_templates);
    decoder.m_lastCellLevel = window[std::max(p - 2, 0)];
  }
  // No decision: the cell keeps growing and is asked again at the next test.
  if (bit != BitDecision::None) sink.Deliver(bit);
}

CellLimits CellTestLimits(const TuningSettings& settings, int nominalCellEnd) {
  CellLimits limits;
  limits.m_tailLimit = TailLimit(settings);
  if (settings.m_recognitionMethod == RecognitionMethod::DcOffset) {
    limits.m_quietCellEnd = 0;  // its crossing tests look at every sample
    return limits;
  }
  int quiet = std::min<int>(kTailTestAfter, nominalCellEnd + settings.m_timeThreshold);
  if (settings.m_detectionMethod == DetectionMethod::WaveMidpoint) {
    quiet = std::min(quiet, MidpointTestAfter(settings.m_forwardDetectionStart));
  }
  limits.m_quietCellEnd = std::clamp(quiet, 0, kWindowLast);
  return limits;
}

bool DecodeSample(DecoderState& decoder, const RecognitionSetup& setup, BitSink& sink) {
  const int p = decoder.m_cellPos;
  // Early in a cell no test can fire: the sample is only stored.
  if (p >= 1 && p <= setup.m_limits.m_quietCellEnd && decoder.m_signalFound) {
    decoder.m_sampleWindow[p] = static_cast<int16_t>(decoder.m_currentSample);
    decoder.m_cellPos = static_cast<int16_t>(p + 1);
    return false;
  }

  const TuningSettings& settings = setup.m_settings;
  if (settings.m_recognitionMethod == RecognitionMethod::DcOffset) {
    return DecodeSampleDcOffset(decoder, settings, sink);
  }
  SampleWindow& window = decoder.m_sampleWindow;

  // Boundary tests, before the sample is stored.
  bool midpointCalled = false;
  if (settings.m_detectionMethod == DetectionMethod::WaveMidpoint &&
      p > MidpointTestAfter(settings.m_forwardDetectionStart) && MidpointCrossing(window, p)) {
    RecogniseBit(decoder, setup, sink);
    if (decoder.m_markAttempt == kLostAttempts) return true;
    midpointCalled = true;
  }
  if (!midpointCalled && p > kTailTestAfter) {
    const int16_t detectionScore = TailScore(window, p, setup.m_templates.m_detection);
    if (detectionScore < setup.m_limits.m_tailLimit) {
      RecogniseBit(decoder, setup, sink);
      if (decoder.m_markAttempt == kLostAttempts) return true;
    }
  }

  if (decoder.m_signalFound) {
    if (decoder.m_cellPos > kWindowLast) {
      // The window is full and no bit could be decided: the cell is closed
      // without a bit, and this sample starts the next one.
      decoder.m_cellPos = 1;
    }
    const int at = decoder.m_cellPos;
    window[at] = static_cast<int16_t>(decoder.m_currentSample);
    if (CellTimedOut(at, decoder.m_nominalCellEnd, settings.m_timeThreshold)) {
      RecogniseBit(decoder, setup, sink);
      if (decoder.m_markAttempt == kLostAttempts) return true;
    }
    ++decoder.m_cellPos;
  }
  return false;
}

size_t TakePlainSamples(DecoderState& decoder, const RecognitionSetup& setup,
                        const SignalLimits& signalLimits, std::span<const uint8_t> levels,
                        int32_t shift, int64_t firstOffset) {
  const bool dcOffset = setup.m_settings.m_recognitionMethod == RecognitionMethod::DcOffset;
  size_t taken = 0;
  if (!decoder.m_signalFound) {
    // The "DC Offset" method tests crossings during the search too.
    const int p = decoder.m_cellPos;
    if (!dcOffset && p >= 1 && p <= setup.m_limits.m_quietCellEnd) {
      taken = SearchStretch(decoder, signalLimits, levels, shift, firstOffset);
    }
  } else if (dcOffset) {
    // Its cells have no quiet positions (CellTestLimits); with any, DecodeSample
    // would store their samples as for a template method.
    if (setup.m_limits.m_quietCellEnd == 0) {
      taken = DcOffsetStretch(decoder, setup.m_settings, levels, shift);
    }
  } else {
    taken = CellStretch(decoder, setup, levels, shift);
  }
  if (taken > 0) decoder.m_currentSample = levels[taken - 1] + shift;
  return taken;
}

}  // namespace tavlin
