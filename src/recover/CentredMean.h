#pragma once
// A centred moving average over a stream fed in blocks: the low-pass and the
// DC removal of Recover's front end. Output j is the mean of inputs j-h..j+h
// (or input j minus that mean), so it comes out h samples after input j went
// in; the stream is taken to hold `pad` before its first and after its last
// sample.

#include <cstddef>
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
  double m_inverse = 1.0;
  double m_sum = 0;
  size_t m_skip = 0;            // outputs still to drop: they lie before the stream
  std::vector<float> m_buffer;  // the last m_length inputs, then room for a block
};

}  // namespace tavlin
