#pragma once
// Mains hum taken out of the front end's output: a ground loop between deck
// and computer adds 50 or 60 Hz with harmonics, and those from the fifth up
// lie where the low-band removal lets them through. Every second the
// harmonics below the tape's band are measured on the last tenth of a second
// (decimated, Hann-windowed); a harmonic that stands 10 dB above the
// frequencies half-way between harmonics, where hum has nothing, in this
// stretch and the one before, is hum, and the sum of those found is
// subtracted from what follows. The tape's tones
// lie well above the harmonics measured and leak nothing into them; nothing
// is delayed.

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

  // The mains frequency whose hum is subtracted now, 0 when none.
  double Mains() const { return m_active < 0 ? 0 : kMainsHz[m_active]; }

 private:
  static constexpr double kMainsHz[2] = {50, 60};
  struct Bin {
    int m_mains;     // index into kMainsHz
    int m_harmonic;  // 0 for a frequency half-way below the next harmonic
    double m_hz;
    std::complex<double> m_step;  // the phasor's turn per decimated sample
    double m_gain;                // of the decimation's mean at this frequency
    std::complex<double> m_value;
    bool m_stood = false;  // stood out in the stretch before
    bool m_taken = false;  // is subtracted
  };
  void Decimate(std::span<const float> samples);
  void Estimate();

  double m_rate;
  size_t m_every;  // input samples a decimated one averages
  float m_partial = 0;
  size_t m_inPartial = 0;
  std::vector<float> m_window;   // Hann, one measured stretch long
  std::vector<float> m_stretch;  // ring of the last decimated samples
  int64_t m_decimated = 0;       // decimated samples so far
  int64_t m_seen = 0;            // input samples so far
  int64_t m_nextEstimate;
  int64_t m_estimateEvery;
  std::vector<Bin> m_bins;
  std::vector<std::complex<double>> m_turn;  // scratch, per bin
  int m_active = -1;
  size_t m_period[2];        // a whole number of samples holding whole cycles
  std::vector<float> m_hum;  // the waveform subtracted, one period of m_active
};

}  // namespace tavlin
