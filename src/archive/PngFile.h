#pragma once
// A picture the core has drawn, as the bytes of a PNG file (through libpng),
// for the pictures a bag keeps.

#include <cstdint>
#include <vector>

#include "core/Image.h"
#include "core/Outcome.h"

namespace tavlin {

Outcome PngFileBytes(const ImageView& image, std::vector<uint8_t>& bytes);

}  // namespace tavlin
