#pragma once
// The k-th smallest of a set of magnitudes, exactly the value std::nth_element
// would place at k, found in about a quarter of its time: the medians of the
// soft-bit stage are taken over hundreds of values per block of cells.

#include <cstddef>

namespace tavlin {

// The k-th smallest (0-based, k < n) of values[0..n). The values are
// reordered. Meant for values >= 0; any other set (negative, NaN) is still
// answered, by the general way.
float KthSmallest(float* values, size_t n, size_t k);

}  // namespace tavlin
