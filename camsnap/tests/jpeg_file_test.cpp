// The portrait's JPEG data read back by libjpeg-turbo's decoder: size, colours and quality 95.
#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "camsnap/portrait_image.h"
#include "camsnap/test_picture.h"
#include "image/jpeg.h"

namespace camsnap {
namespace {

struct Decoded {
  int width = 0;
  int height = 0;
  int components = 0;
  std::vector<std::uint8_t> pixels;       // red, green, blue
  std::vector<unsigned> luminance_table;  // natural order
};

Decoded Decode(const std::string& jpeg) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  Decoded out;
  out.width = static_cast<int>(info.output_width);
  out.height = static_cast<int>(info.output_height);
  out.components = info.num_components;
  for (int i = 0; i < DCTSIZE2; ++i)
    out.luminance_table.push_back(info.quant_tbl_ptrs[0]->quantval[i]);
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = &out.pixels[static_cast<std::size_t>(info.output_scanline) * out.width * 3];
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return out;
}

TEST(EncodeJpegTest, PortraitReadsBackAtQuality95) {
  const image::RgbImage portrait = TestPicture({102, 136});
  const std::string jpeg = image::EncodeJpeg(portrait, kJpegQuality);
  ASSERT_GT(jpeg.size(), 4u);
  EXPECT_EQ(jpeg.substr(0, 2), "\xff\xd8");
  const Decoded decoded = Decode(jpeg);
  EXPECT_EQ(decoded.width, 102);
  EXPECT_EQ(decoded.height, 136);
  EXPECT_EQ(decoded.components, 3);
  // The standard luminance table scaled to 10 % is what quality 95 means; its first row.
  EXPECT_EQ(
      std::vector<unsigned>(decoded.luminance_table.begin(), decoded.luminance_table.begin() + 8),
      (std::vector<unsigned>{2, 1, 1, 2, 2, 4, 5, 6}));
  // Close to the source on average (the grid's sharp colour edges lose most to the halved
  // chroma); swapped blue and red channels would be off by tens.
  long total = 0;
  for (std::size_t i = 0; i < portrait.pixels.size(); ++i) {
    total += std::abs(int{decoded.pixels[i]} - int{portrait.pixels[i]});
  }
  EXPECT_LT(static_cast<double>(total) / portrait.pixels.size(), 4.0);
}

TEST(EncodeJpegTest, EmptyPictureIsRefused) {
  EXPECT_THROW(image::EncodeJpeg(image::RgbImage(), kJpegQuality), image::ImageError);
}

}  // namespace
}  // namespace camsnap
