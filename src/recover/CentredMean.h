#pragma once
// Centred moving averages over a stream fed in blocks: the low-passes of
// Recover's front end, and the removal of what lies below the tape's band. Output j is the mean of
// inputs j-h..j+h (or input j minus that mean), so it comes out h samples after input j went in;
// the stream is taken to hold `pad` before its first and after its last sample.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tavlin {

class CentredMean {
 public:
  // The largest block Push takes.
  static constexpr size_t kMaxBlock = 4096;

  // An odd length; an even one is made odd by adding one. Allocates.
  explicit CentredMean(int length = 1);

  // Forgets the stream: the next sample pushed is its first.
  void Restart(float pad = 0.f);

  int HalfLength() const { return m_half; }

  // Takes in.size() <= kMaxBlock samples and writes the outputs that became
  // ready to `out` (room for in.size() needed); returns how many.
  size_t Mean(std::span<const float> in, float* out) { return Push<false>(in, out); }
  size_t Residual(std::span<const float> in, float* out) { return Push<true>(in, out); }

  // Ends the stream: writes the last outputs (at most HalfLength()); `out`
  // needs room for HalfLength().
  size_t FinishMean(float* out, float pad = 0.f) { return Finish<false>(out, pad); }
  size_t FinishResidual(float* out, float pad = 0.f) { return Finish<true>(out, pad); }

 private:
  template <bool kResidual>
  size_t Push(std::span<const float> in, float* out);
  template <bool kResidual>
  size_t Finish(float* out, float pad);
  // Runs over n inputs already placed after the window.
  template <bool kResidual>
  size_t Run(size_t n, float* out);

  int m_half = 0;
  int m_length = 1;
  // The sum is kept in whole numbers of 1/m_scale: exact, and one addition
  // a sample waits on instead of a floating one.
  float m_scale = 1.f;
  float m_largest = 1.f;   // inputs are held to +-this, so the sum stays in range
  double m_inverse = 1.0;  // 1 / (m_length x m_scale)
  int64_t m_sum = 0;
  size_t m_skip = 0;             // outputs still to drop: they lie before the stream
  std::vector<float> m_buffer;   // the last m_length inputs, then room for a block
  std::vector<int64_t> m_units;  // the same in units of the sum
};

// What lies below the tape's band taken out of a stream: DC, its drift and
// mains hum (50 or 60 Hz and its first harmonics), with no phase shift.
// A low-pass of two centred moving averages, one 2 and one 4 cells long,
// is subtracted, and that twice: both averages are blind to the leader's
// tone, the ones' tone and their overtones (multiples of a quarter of the
// cell rate), so those pass untouched, while 50 Hz loses 50 dB, 60 Hz 45 dB
// and their third harmonics 13 and 10 dB. Output j comes out Delay() samples
// after input j went in; the stream is taken to be 0 outside.
class LowBandRemoval {
 public:
  // The cell length in samples.
  explicit LowBandRemoval(double cell);

  void Restart();
  size_t Delay() const { return 2 * m_delay; }

  // As CentredMean: in.size() <= CentredMean::kMaxBlock, `out` with room for
  // as many; returns the outputs written.
  size_t Push(std::span<const float> in, float* out);
  // Ends the stream: writes the last Delay() outputs.
  size_t Finish(float* out);

 private:
  static constexpr size_t kPiece = 512;
  size_t Run(const float* in, size_t n, float* out);

  size_t m_short, m_long;  // the two averages' lengths (odd)
  size_t m_delay;          // of one low-pass: half of each length
  size_t m_history;        // samples of the past each buffer keeps before a block
  double m_scale;          // of the input, as whole numbers
  int64_t m_both;          // short x long
  double m_outScale;
  // The input, the first average, the first residual, its average.
  struct Lanes {
    int64_t x = 0, a = 0, r = 0, b = 0;
  };
  std::vector<Lanes> m_lanes;
  int64_t m_sums[4] = {0, 0, 0, 0};
  size_t m_skip = 0;  // outputs still to drop
};

}  // namespace tavlin
