#pragma once
// Mains hum taken out of the front end's output: a ground loop between deck
// and computer adds 50 or 60 Hz with harmonics, and those from the third up
// lie where the low-band removal lets them through. Every tenth of a second
// the harmonics below the tape's band are measured on the last stretch
// (decimated, Hann-windowed); a harmonic that stands 10 dB above the
// frequencies half-way between harmonics, where hum has nothing, in this
// stretch and the one before, is hum, and the sum of those found is
// subtracted from what follows. The tape's tones lie well above the
// harmonics measured and leak nothing into them; nothing is delayed.
//
// Real hum is not at exactly 50 or 60 Hz (the grid, the sound card's clock,
// hum recorded on the tape and played back at the deck's speed). So the
// frequency is followed from the phase advance of the found harmonics
// between two stretches (within 0.5 %), the waveform is played at that
// frequency, and each stretch checks what the subtraction did: a harmonic
// whose power in the output (above the floor) is not clearly below the input's is left
// alone for a while, longer each time, so the canceller never adds hum.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tavlin {

class HumCanceller {
 public:
  // Allocates; nothing later does.
  explicit HumCanceller(double rate);

  // Takes the next samples of the stream and subtracts the hum found so far.
  void Process(std::span<float> samples);

  // The nominal mains frequency whose hum is subtracted now, 0 when none.
  double Mains() const { return m_active < 0 ? 0 : kMainsHz[m_active]; }
  // The frequency the subtracted waveform is played at, 0 when none.
  double MainsPlayed() const { return m_active < 0 ? 0 : kMainsHz[m_active] + m_offset[m_active]; }

 private:
  static constexpr double kMainsHz[2] = {50, 60};
  struct Bin {
    int m_mains;     // index into kMainsHz
    int m_harmonic;  // 0 for a frequency half-way below the next harmonic
    double m_hz;
    double m_gain;                  // of the decimation's mean at this frequency
    std::complex<double> m_value;   // in the input's last stretch
    std::complex<double> m_before;  // in the input's stretch before
    std::complex<double> m_out;     // in the output's last stretch
    bool m_stood = false;           // stood out in the stretch before
    bool m_taken = false;           // is subtracted
    double m_inPower = 0;           // leaky sums over the stretches since taken
    double m_outPower = 0;
    double m_floorPower = 0;  // of the frequencies between harmonics
    int m_judged = 0;
    int m_strikes = 0;        // times its subtraction did not lower it
    int64_t m_heldUntil = 0;  // not taken before this estimate
  };
  // Input samples averaged into one decimated sample, kept as a ring.
  struct Decimated {
    float m_partial = 0;
    size_t m_inPartial = 0;
    std::vector<float> m_ring;
    int64_t m_count = 0;
  };
  void Decimate(Decimated& into, std::span<const float> samples) const;
  // Each bin's complex amplitude over the last stretch of `from`, for the
  // bins `wanted` says.
  template <typename Wanted, typename Store>
  void Measure(const Decimated& from, Wanted wanted, Store store);
  void Estimate();
  void Subtract(std::span<float> part);

  double m_rate;
  size_t m_every;                            // input samples a decimated one averages
  std::vector<std::complex<float>> m_basis;  // per bin, the windowed phasor over a stretch
  double m_weights = 0;                      // the window's sum
  Decimated m_in;                            // before subtraction
  Decimated m_out;                           // after
  int64_t m_seen = 0;                        // input samples so far
  int64_t m_nextEstimate;
  int64_t m_estimateEvery;
  int64_t m_estimates = 0;
  std::vector<Bin> m_bins;
  int m_active = -1;
  double m_offset[2] = {0, 0};  // the frequency found, from the nominal, Hz
  std::vector<float> m_hum;     // one cycle of the waveform subtracted, and its first sample again
  double m_phase = 0;           // where in the cycle the next sample is, 0..1
  double m_advance = 0;         // cycles a sample
};

}  // namespace tavlin
