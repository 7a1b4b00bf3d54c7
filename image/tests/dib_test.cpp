// Windows bitmaps: the pixel rows of a device-independent bitmap, the 24-bit BMP file with its
// header fields, and the frame files a capture driver may write, good and bad.
#include "image/dib.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "image/tests/test_pictures.h"
#include "tests/support/case_name.h"

namespace image {
namespace {

// The tests' own little-endian reader, as the one in dib.cpp is local to that file; header checks
// thus don't depend on the code under test.
std::uint32_t Field(const std::string& file, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i)
    value = (value << 8) | static_cast<std::uint8_t>(file[at + i]);
  return value;
}

// Writes the low `size` bytes, lowest first; higher bits are dropped, so a 2-byte field keeps just
// the lower 16.
void Put(std::string& out, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// A bitmap file as a driver would write it: headers, then `extra` (palette or masks), then rows
// as given (already padded). Below 16 bits `extra` is the whole palette.
std::string DibFile(int width, int height, int bits, std::uint32_t compression,
                    const std::string& extra, const std::vector<std::string>& rows) {
  // The rows are joined first because the header states their total size before they appear.
  // Nothing compares them with `width` and `height`, which lets the bad cases declare pixels that
  // are not there.
  std::string data;
  for (const auto& row : rows) data += row;
  std::string file = "BM";
  Put(file, static_cast<std::uint32_t>(54 + extra.size() + data.size()), 4);
  Put(file, 0, 4);
  // The rows start right after `extra`, so this offset moves with it: 54 with none, 66 after three
  // masks, 70 after four palette entries.
  Put(file, static_cast<std::uint32_t>(54 + extra.size()), 4);
  Put(file, 40, 4);
  Put(file, static_cast<std::uint32_t>(width), 4);
  // A negative height wraps to its two's complement, -2 to 0xfffffffe, and the decoder's signed
  // cast turns it back into -2, meaning top down.
  Put(file, static_cast<std::uint32_t>(height), 4);
  Put(file, 1, 2);
  Put(file, static_cast<std::uint32_t>(bits), 2);
  Put(file, compression, 4);
  Put(file, static_cast<std::uint32_t>(data.size()), 4);
  Put(file, 0, 4);
  Put(file, 0, 4);
  // Four bytes make one entry, so a 16-byte palette is declared as 4 colours. From 16 bits up
  // `extra` holds masks, not colours, and the count stays 0.
  Put(file, bits < 16 ? static_cast<std::uint32_t>(extra.size() / 4) : 0, 4);  // colours used
  Put(file, 0, 4);
  return file + extra + data;
}

// Takes ints so that values such as 255 can be listed without a narrowing error, and keeps zero
// bytes, at which a string built from a plain literal would stop.
std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (const int v : values) bytes.push_back(static_cast<char>(v));
  return bytes;
}

// Red, green / blue, white: each pixel's channels in Windows' order, rows padded to four bytes.
const std::string kTopRow = Bytes({0, 0, 255, 0, 255, 0, 0, 0});
const std::string kBottomRow = Bytes({255, 0, 0, 255, 255, 255, 0, 0});

// The same four pixels as the two rows above, but red first and unpadded: 6 bytes a row here
// against 8 there.
RgbImage FourColours() {
  RgbImage picture(2, 2);
  picture.pixels = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  return picture;
}

TEST(DibPixelsTest, AreBlueGreenRedPaddedInTheAskedRowOrder) {
  EXPECT_EQ(DibPixels(FourColours(), RowOrder::TopDown), kTopRow + kBottomRow);
  EXPECT_EQ(DibPixels(FourColours(), RowOrder::BottomUp), kBottomRow + kTopRow);
  // An empty picture has no rows, so the result is an empty string and not a lone padded row.
  EXPECT_EQ(DibPixels(RgbImage(), RowOrder::TopDown), "");
}

// A width of 102 makes rows of 306 bytes, so two bytes of padding are needed; a width divisible by
// four would leave the padding untested.
TEST(EncodeBmpTest, PortraitFileHasTheHeaderACallerExpects) {
  const RgbImage portrait = Ramps(102, 136);
  const std::string file = EncodeBmp(portrait);
  const std::size_t stride = 308;  // 102 * 3 rounded up to four bytes
  ASSERT_EQ(file.size(), 54 + stride * 136);
  EXPECT_EQ(file.substr(0, 2), "BM");
  EXPECT_EQ(Field(file, 2, 4), file.size());
  EXPECT_EQ(Field(file, 10, 4), 54u);   // pixel data offset
  EXPECT_EQ(Field(file, 14, 4), 40u);   // info header size
  EXPECT_EQ(Field(file, 18, 4), 102u);  // width
  EXPECT_EQ(Field(file, 22, 4), 136u);  // height, positive: bottom up
  EXPECT_EQ(Field(file, 26, 2), 1u);    // planes
  EXPECT_EQ(Field(file, 28, 2), 24u);   // bits per pixel
  EXPECT_EQ(Field(file, 30, 4), 0u);    // uncompressed
  EXPECT_EQ(Field(file, 34, 4), stride * 136);
  // The rows bottom up, as DibPixels gives them; the padding is zero.
  EXPECT_EQ(file.substr(54 + 306, 2), std::string(2, '\0'));
  EXPECT_EQ(file.substr(54), DibPixels(portrait, RowOrder::BottomUp));
  // The round trip also covers the reader's bottom-up path, since EncodeBmp stores a positive
  // height.
  EXPECT_EQ(DecodeDib(file), portrait);
}

// One frame the decoder must accept. The shared test expects 2 x 2 pixels, so a case of another
// size needs its own test.
struct GoodDib {
  const char* name;
  std::string file;
  // Expected pixels, top row first, red-green-blue.
  std::vector<std::uint8_t> pixels;
};

// The case's name, not its bytes, in the test list and in failures.
void PrintTo(const GoodDib& c, std::ostream* out) {
  *out << c.name;
}

class DecodeDibTest : public ::testing::TestWithParam<GoodDib> {};

// Width and height are checked besides the pixels, because a 4 x 1 picture would have equally many
// bytes.
TEST_P(DecodeDibTest, ReadsTheFrame) {
  const RgbImage picture = DecodeDib(GetParam().file);
  EXPECT_EQ(picture.width, 2);
  EXPECT_EQ(picture.height, 2);
  EXPECT_EQ(picture.pixels, GetParam().pixels);
}

const std::vector<std::uint8_t> kFour = FourColours().pixels;

// Height 2 is stored bottom up, -2 top down. The 9s in the 32-bit rows are filler that must not
// reach the result. In 5-5-5, 00 7c is 0x7c00, pure red, and ff 7f is 0x7fff, white; in 5-6-5, red
// is 0xf800 and white needs all 16 bits. In the 4-bit rows 0x01 holds indexes 0 and 1, and 0x23
// holds 2 and 3. In the 1-bit rows 0x40 starts with bits 0 and 1, black then white, and 0x80 is
// the reverse.
INSTANTIATE_TEST_SUITE_P(
    Formats, DecodeDibTest,
    ::testing::Values(
        GoodDib{
            "Bits24BottomUp",
            DibFile(2, 2, 24, 0, "",
                    {Bytes({255, 0, 0, 255, 255, 255, 0, 0}), Bytes({0, 0, 255, 0, 255, 0, 0, 0})}),
            kFour},
        GoodDib{
            "Bits32TopDown",
            DibFile(2, -2, 32, 0, "",
                    {Bytes({0, 0, 255, 9, 0, 255, 0, 9}), Bytes({255, 0, 0, 9, 255, 255, 255, 9})}),
            kFour},
        GoodDib{"Bits16FiveFiveFive",
                DibFile(2, -2, 16, 0, "",
                        {Bytes({0x00, 0x7c, 0xe0, 0x03}), Bytes({0x1f, 0x00, 0xff, 0x7f})}),
                kFour},
        GoodDib{"Bits16FieldsFiveSixFive",
                DibFile(2, -2, 16, 3, Bytes({0, 0xf8, 0, 0, 0xe0, 0x07, 0, 0, 0x1f, 0, 0, 0}),
                        {Bytes({0x00, 0xf8, 0xe0, 0x07}), Bytes({0x1f, 0x00, 0xff, 0xff})}),
                kFour},
        GoodDib{"Bits8Palette",
                DibFile(2, -2, 8, 0,
                        Bytes({0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0}),
                        {Bytes({0, 1, 0, 0}), Bytes({2, 3, 0, 0})}),
                kFour},
        GoodDib{"Bits4Palette",
                DibFile(2, -2, 4, 0,
                        Bytes({0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0}),
                        {Bytes({0x01, 0, 0, 0}), Bytes({0x23, 0, 0, 0})}),
                kFour},
        GoodDib{"Bits1Palette",
                DibFile(2, -2, 1, 0, Bytes({0, 0, 0, 0, 255, 255, 255, 0}),
                        {Bytes({0x40, 0, 0, 0}), Bytes({0x80, 0, 0, 0})}),
                {0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0}}),
    test_support::CaseName());

// A file the decoder must refuse, with words from the message of the check it is meant to hit.
struct BadDib {
  const char* name;
  std::string file;
  const char* reason;  // part of the error's text
};

// The case's name, not its bytes, in the test list and in failures.
void PrintTo(const BadDib& c, std::ostream* out) {
  *out << c.name;
}

class BadDibTest : public ::testing::TestWithParam<BadDib> {};

// Looking for the reason ensures that a file is refused by the intended check and not by an
// earlier one. Only ImageError is caught, so an exception of another type fails the test as well.
TEST_P(BadDibTest, IsRefusedWithItsReason) {
  try {
    DecodeDib(GetParam().file);
    FAIL() << "accepted";
  } catch (const ImageError& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().reason), std::string::npos) << e.what();
  }
}

// One padded row for a 24-bit picture two pixels wide. The colours don't matter, as the files
// using it are refused before any pixel is read.
const std::string kRow24 = Bytes({1, 2, 3, 4, 5, 6, 0, 0});

// Works on its own copy, overwriting one field of an otherwise consistent file. `at + size` must
// lie within the file, since nothing is appended.
std::string WithField(std::string file, std::size_t at, std::uint32_t value, int size) {
  for (int i = 0; i < size; ++i) file[at + i] = static_cast<char>((value >> (8 * i)) & 0xff);
  return file;
}

// Checks run in a fixed order, so a case needs to be right only up to its fault; bad sizes can go
// without rows. The 124-byte header exceeds the 56 bytes left after the file header. 256 declared
// colours need 1024 bytes where 4 follow. Twelve palette bytes make 3 entries, one more than 1 bit
// allows. Eight bytes make 2 entries, so index 5 has no colour. One 8-byte row is half of what two
// rows need, and without masks the file ends at 54, short of 66.
INSTANTIATE_TEST_SUITE_P(
    Files, BadDibTest,
    ::testing::Values(
        BadDib{"Empty", "", "not a bitmap file"},
        BadDib{"NotBm", "PK" + DibFile(2, 2, 24, 0, "", {kRow24, kRow24}).substr(2),
               "not a bitmap file"},
        BadDib{"HeaderCutShort", DibFile(2, 2, 24, 0, "", {}).substr(0, 40), "not a bitmap file"},
        BadDib{"HeaderLongerThanTheFile",
               WithField(DibFile(2, 2, 24, 0, "", {kRow24, kRow24}), 14, 124, 4),
               "header of 124 bytes"},
        BadDib{"ZeroWidth", DibFile(0, 2, 24, 0, "", {}), "bitmap size 0 x 2"},
        BadDib{"ZeroHeight", DibFile(2, 0, 24, 0, "", {}), "bitmap size 2 x 0"},
        BadDib{"TooWide", DibFile(16385, 1, 24, 0, "", {}), "outside 1 to 16384"},
        BadDib{"TooTallTopDown", DibFile(1, -16385, 24, 0, "", {}), "outside 1 to 16384"},
        BadDib{"TwoPlanes", WithField(DibFile(2, 2, 24, 0, "", {kRow24, kRow24}), 26, 2, 2),
               "2 planes"},
        BadDib{"RunLength", DibFile(2, 2, 8, 1, std::string(1024, '\0'), {}), "compressed"},
        BadDib{"Jpeg24", DibFile(2, 2, 24, 4, "", {}), "compressed"},
        BadDib{"TwoBitsPerPixel", DibFile(2, 2, 2, 0, "", {}), "2 bits per pixel"},
        BadDib{"PixelsCutShort", DibFile(2, 2, 24, 0, "", {kRow24}), "pixel data cut short"},
        BadDib{"OffsetPastTheEnd",
               WithField(DibFile(2, 2, 24, 0, "", {kRow24, kRow24}), 10, 9999, 4),
               "pixel data cut short"},
        BadDib{"PaletteCutShort",
               WithField(DibFile(2, 2, 8, 0, Bytes({1, 2, 3, 0}), {}), 46, 256, 4),
               "palette cut short"},
        BadDib{"PaletteTooLarge", DibFile(2, 2, 1, 0, std::string(12, '\0'), {}), "palette larger"},
        BadDib{"IndexOutsideThePalette",
               DibFile(2, 1, 8, 0, std::string(8, '\0'), {Bytes({0, 5, 0, 0})}),
               "outside the palette"},
        BadDib{"MasksCutShort", DibFile(2, 2, 16, 3, "", {}), "masks cut short"}),
    test_support::CaseName());

}  // namespace
}  // namespace image
