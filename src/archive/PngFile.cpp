#include "archive/PngFile.h"

#include <png.h>

#include <cstring>

namespace tavlin {

Outcome PngFileBytes(const ImageView& image, std::vector<uint8_t>& bytes) {
  static_assert(sizeof(Rgb) == 3, "the pixels are packed RGB rows");
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.m_width);
  png.height = static_cast<png_uint_32>(image.m_height);
  png.format = PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  const png_int_32 stride = image.m_width * 3;
  if (png_image_write_to_memory(&png, nullptr, &size, 0, image.m_pixels, stride, nullptr) == 0) {
    return Outcome::Fail(std::string("The picture cannot be made a PNG: ") + png.message);
  }
  bytes.resize(size);
  if (png_image_write_to_memory(&png, bytes.data(), &size, 0, image.m_pixels, stride, nullptr) ==
      0) {
    return Outcome::Fail(std::string("The picture cannot be made a PNG: ") + png.message);
  }
  bytes.resize(size);
  return Outcome::Ok();
}

}  // namespace tavlin
