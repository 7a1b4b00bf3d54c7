// The cut and the resampling: pixel for pixel at the same size, averages when shrinking, and the
// portrait of a larger frame taken from where the viewfinder was.
#include "camsnap/portrait_image.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "camsnap/test_picture.h"
#include "camsnap/tests/printers.h"

namespace camsnap {
namespace {

image::RgbImage Filled(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  image::RgbImage picture(width, height);
  for (std::size_t i = 0; i < picture.pixels.size(); i += 3) {
    picture.pixels[i] = r;
    picture.pixels[i + 1] = g;
    picture.pixels[i + 2] = b;
  }
  return picture;
}

// Each pixel of `picture` as a factor x factor block.
image::RgbImage Enlarged(const image::RgbImage& picture, int factor) {
  image::RgbImage large(picture.width * factor, picture.height * factor);
  for (int y = 0; y < large.height; ++y) {
    for (int x = 0; x < large.width; ++x) {
      const std::uint8_t* from = picture.Pixel(x / factor, y / factor);
      std::copy(from, from + 3, large.Pixel(x, y));
    }
  }
  return large;
}

TEST(ZoomImageTest, SameSizeKeepsEveryPixel) {
  const image::RgbImage picture = TestPicture({102, 136});
  EXPECT_EQ(ZoomImage(picture, 102, 136), picture);
}

TEST(ZoomImageTest, ShrinkingAveragesTheCoveredPixels) {
  image::RgbImage picture(2, 2);
  picture.pixels = {0, 0, 0, 100, 10, 20, 200, 30, 40, 100, 50, 60};
  const image::RgbImage one = ZoomImage(picture, 1, 1);
  EXPECT_EQ(one.pixels, (std::vector<std::uint8_t>{100, 23, 30}));
}

TEST(ZoomImageTest, OddRatiosKeepAPlainColourPlain) {
  // Shares that did not add up to one would darken or brighten some pixels.
  EXPECT_EQ(ZoomImage(Filled(293, 240, 250, 128, 10), 102, 136), Filled(102, 136, 250, 128, 10));
  EXPECT_EQ(ZoomImage(Filled(51, 68, 250, 128, 10), 102, 136), Filled(102, 136, 250, 128, 10));
}

TEST(ZoomImageTest, EnlargingRepeatsPixels) {
  const image::RgbImage picture = TestPicture({51, 68});
  EXPECT_EQ(ZoomImage(picture, 102, 136), Enlarged(picture, 2));
}

TEST(CutPortraitTest, QvgaFrameIsCutPixelForPixel) {
  const image::RgbImage frame = TestPicture({320, 240});
  const image::RgbImage portrait = CutPortrait(frame, kStartCutFrame);
  ASSERT_EQ(portrait.width, 102);
  ASSERT_EQ(portrait.height, 136);
  EXPECT_EQ(portrait, CutRegion(frame, {111, 52, 102, 136}));
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{101, 135}, std::pair{47, 68}}) {
    EXPECT_TRUE(
        std::equal(portrait.Pixel(x, y), portrait.Pixel(x, y) + 3, frame.Pixel(111 + x, 52 + y)))
        << x << "," << y;
  }
}

// What the user framed on a 320 x 240 display is the same whatever the camera's resolution.
TEST(CutPortraitTest, LargerFramesGiveWhatTheViewfinderShowed) {
  const image::RgbImage shown = TestPicture({320, 240});
  const Rect moved{30, 90, 102, 136};
  for (const int factor : {2, 4}) {
    EXPECT_EQ(CutPortrait(Enlarged(shown, factor), moved), CutPortrait(shown, moved))
        << "frame " << 320 * factor << " x " << 240 * factor;
  }
}

}  // namespace
}  // namespace camsnap
