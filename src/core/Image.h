#pragma once
// A fixed-size off-screen 24-bit picture that the core draws into (the Monitor
// trace, the bit recognition view). The GUI only copies it into a window, so
// tests check the pixels without one. Its pixels are made when it is first
// drawn or shown: a session that never shows its pictures (the command line)
// costs nothing for them.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace tavlin {

struct Rgb {
  uint8_t m_r = 0;
  uint8_t m_g = 0;
  uint8_t m_b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A picture the core has drawn, as the windows copy it: rows of pixels, top
// row first.
struct ImageView {
  const Rgb* m_pixels = nullptr;
  int m_width = 0;
  int m_height = 0;
};

template <int W, int H>
class FixedImage {
 public:
  static constexpr int kWidth = W;
  static constexpr int kHeight = H;

  FixedImage() = default;
  FixedImage(const FixedImage& other) { *this = other; }
  FixedImage& operator=(const FixedImage& other) {
    if (this != &other) {
      m_pixels.reset();
      if (other.m_pixels) m_pixels = std::make_unique<Pixels>(*other.m_pixels);
    }
    return *this;
  }

  // A picture never drawn is black.
  Rgb At(int x, int y) const { return Inside(x, y) && m_pixels ? (*m_pixels)[y * W + x] : Rgb{}; }
  const Rgb* Data() const { return Made().data(); }
  ImageView View() const { return ImageView{Made().data(), W, H}; }

  void Point(int x, int y, Rgb colour) {
    if (Inside(x, y)) Made()[y * W + x] = colour;
  }

  // Fills the box of w x h pixels whose top left corner is (x, y); the parts
  // outside the picture are dropped.
  void FillBox(int x, int y, int w, int h, Rgb colour) {
    for (int yy = y; yy < y + h; ++yy) {
      for (int xx = x; xx < x + w; ++xx) Point(xx, yy, colour);
    }
  }

  void Fill(Rgb colour) { Made().fill(colour); }

  // A line from (x0, y0) to (x1, y1), both end points drawn.
  void Line(int x0, int y0, int x1, int y1, Rgb colour) {
    const int dx = std::abs(x1 - x0);
    const int dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    int error = dx + dy;
    for (;;) {
      Point(x0, y0, colour);
      if (x0 == x1 && y0 == y1) break;
      const int e2 = 2 * error;
      if (e2 >= dy) {
        error += dy;
        x0 += sx;
      }
      if (e2 <= dx) {
        error += dx;
        y0 += sy;
      }
    }
  }

 private:
  using Pixels = std::array<Rgb, W * H>;
  static bool Inside(int x, int y) { return x >= 0 && x < W && y >= 0 && y < H; }
  Pixels& Made() const {
    if (!m_pixels) m_pixels = std::make_unique<Pixels>();
    return *m_pixels;
  }
  mutable std::unique_ptr<Pixels> m_pixels;  // black until made
};

}  // namespace tavlin
