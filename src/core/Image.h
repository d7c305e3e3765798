#pragma once
// A fixed-size off-screen 24-bit picture that the core draws into (the Monitor
// trace, the bit recognition view). The GUI only copies it into a window, so
// tests check the pixels without one.

#include <array>
#include <cstdint>
#include <cstdlib>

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

  Rgb At(int x, int y) const { return Inside(x, y) ? m_pixels[y * W + x] : Rgb{}; }
  const Rgb* Data() const { return m_pixels.data(); }
  ImageView View() const { return ImageView{m_pixels.data(), W, H}; }

  void Point(int x, int y, Rgb colour) {
    if (Inside(x, y)) m_pixels[y * W + x] = colour;
  }

  // Fills the box of w x h pixels whose top left corner is (x, y); the parts
  // outside the picture are dropped.
  void FillBox(int x, int y, int w, int h, Rgb colour) {
    for (int yy = y; yy < y + h; ++yy) {
      for (int xx = x; xx < x + w; ++xx) Point(xx, yy, colour);
    }
  }

  void Fill(Rgb colour) { m_pixels.fill(colour); }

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
  static bool Inside(int x, int y) { return x >= 0 && x < W && y >= 0 && y < H; }
  std::array<Rgb, W * H> m_pixels{};
};

}  // namespace tavlin
