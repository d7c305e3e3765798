#include "recover/KthSmallest.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

namespace tavlin {

namespace {

// The bit pattern of a float >= 0 grows with it; its top bits (the exponent
// and three bits of the mantissa) sort the values into bins of an eighth of
// an octave.
constexpr int kBinShift = 20;
constexpr uint32_t kBins = 1u << (32 - 1 - kBinShift);  // the sign bit is 0
constexpr uint32_t kInfinityBin = 0x7f800000u >> kBinShift;
constexpr size_t kFewest = 48;  // below this the general way is as fast

uint32_t Bin(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return std::min(bits >> kBinShift, kBins - 1);  // a negative value lands in the last
}

float General(float* values, size_t n, size_t k) {
  std::nth_element(values, values + k, values + n);
  return values[k];
}

}  // namespace

float KthSmallest(float* values, size_t n, size_t k) {
  if (n < kFewest || n > std::numeric_limits<uint16_t>::max()) return General(values, n, k);
  std::array<uint16_t, kBins> count{};
  uint32_t lowest = kBins - 1;
  uint32_t highest = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint32_t bin = Bin(values[i]);
    ++count[bin];
    lowest = std::min(lowest, bin);
    highest = std::max(highest, bin);
  }
  if (highest >= kInfinityBin) return General(values, n, k);
  // The bin holding the k-th, and how many lie below it.
  size_t below = 0;
  uint32_t bin = lowest;
  for (; bin < highest && below + count[bin] <= k; ++bin) below += count[bin];
  // That bin's values, moved to the front (without a branch), decide.
  size_t kept = 0;
  for (size_t i = 0; i < n; ++i) {
    const float value = values[i];
    values[kept] = value;
    kept += Bin(value) == bin;
  }
  return General(values, kept, k - below);
}

}  // namespace tavlin
