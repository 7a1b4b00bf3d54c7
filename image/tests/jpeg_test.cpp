// JPEG through the picture library: round trips at the programs' qualities, libjpeg's scaled
// decoding, and bad bytes and files refused with an ImageError that says what is wrong.
#include "image/jpeg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "image/tests/test_pictures.h"
#include "platform/console_text.h"
#include "tests/support/case_name.h"
#include "tests/support/scratch_folder.h"

namespace image {
namespace {

namespace fs = std::filesystem;

// The mean difference per channel value between two pictures of the same size.
double MeanDifference(const RgbImage& a, const RgbImage& b) {
  long total = 0;
  // Channel bytes are promoted to int before the subtraction, so 3 - 5 gives -2 and not a wrapped
  // 254. The index runs over `a` alone, which is why callers must make sure the sizes agree first.
  for (std::size_t i = 0; i < a.pixels.size(); ++i) total += std::abs(a.pixels[i] - b.pixels[i]);
  return static_cast<double>(total) / static_cast<double>(a.pixels.size());
}

// The first entries, in the file's zigzag order, of the luminance quantisation table.
std::vector<int> LuminanceTableStart(const std::string& jpeg) {
  const auto table = jpeg.find("\xFF\xDB");
  // With no table marker the list stays empty, so comparing it with six expected entries fails
  // cleanly.
  if (table == std::string::npos) return {};
  std::vector<int> start;
  // Five bytes come before the entries: two of marker, two of segment length, one of precision and
  // table number. The six entries are therefore at offsets 5 to 10.
  for (std::size_t i = table + 5; i < table + 11 && i < jpeg.size(); ++i) {
    // Plain char may be signed; without the cast an entry above 127 would come out negative.
    start.push_back(static_cast<std::uint8_t>(jpeg[i]));
  }
  return start;
}

class JpegTest : public ::testing::Test {
 protected:
  test_support::ScratchFolder scratch_{"image-jpeg"};
};

struct RoundTrip {
  const char* name;
  int width;
  int height;
  // Fixes `table_start` through libjpeg's scaling: at 90 the factor is 200 - 2 * 90 = 20, and the
  // standard first entry 16 becomes (16 * 20 + 50) / 100 = 3. At 95 the factor is 10 and the same
  // entry becomes 2.
  int quality;
  const char* file;  // nullptr: in memory
  // libjpeg's standard luminance table scaled for the quality: the first six entries.
  std::vector<int> table_start;
};
void PrintTo(const RoundTrip& c, std::ostream* out) {
  *out << c.name;
}

// JpegTest already derives from ::testing::Test, so the parameter comes through
// WithParamInterface; TestWithParam would bring in a second Test base.
class RoundTripTest : public JpegTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(RoundTripTest, ReadsBackAtItsSizeAndColoursWithTheQualitysTables) {
  const RoundTrip& c = GetParam();
  const RgbImage picture = Ramps(c.width, c.height);
  const std::string jpeg = EncodeJpeg(picture, c.quality);
  ASSERT_EQ(jpeg.substr(0, 2), "\xFF\xD8");
  EXPECT_EQ(LuminanceTableStart(jpeg), c.table_start);
  RgbImage read;
  if (c.file == nullptr) {
    read = DecodeJpeg(jpeg);
  } else {
    const std::string path = scratch_.Path(c.file);
    WriteJpegFile(path, picture, c.quality);
    EXPECT_EQ(test_support::ScratchFolder::Read(path), jpeg)
        << "the file holds what EncodeJpeg gives";
    EXPECT_TRUE(IsReadableJpeg(path));
    read = ReadJpegFile(path);
  }
  // The sizes are asserted, not just expected, because MeanDifference indexes both pictures by the
  // first one's pixel count.
  ASSERT_EQ(read.width, c.width);
  ASSERT_EQ(read.height, c.height);
  // Swapped red and blue would be off by tens.
  EXPECT_LT(MeanDifference(read, picture), 4.0);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, RoundTripTest,
    ::testing::Values(
        RoundTrip{"PortraitAtQuality95InMemory", 102, 136, 95, nullptr, {2, 1, 1, 1, 1, 1}},
        RoundTrip{"PageAtQuality90ThroughAFile", 640, 480, 90, "page.jpg", {3, 2, 2, 3, 2, 2}},
        RoundTrip{"ChineseFileName", 64, 48, 80, "身份证正面.jpg", {6, 4, 5, 6, 5, 4}},
        RoundTrip{"OddSizeThroughAFile", 17, 9, 90, "odd.jpg", {3, 2, 2, 3, 2, 2}},
        RoundTrip{"OnePixel", 1, 1, 95, nullptr, {2, 1, 1, 1, 1, 1}}),
    test_support::CaseName());

// Sizes are the eighths of 100 x 75, rounded up: 3/8 gives 37.5 and 28.125, so 38 x 29; 6/8 gives
// exactly 75 and 56.25, so 75 x 57.
struct Scale {
  int eighths;
  int width;  // libjpeg rounds up
  int height;
};
void PrintTo(const Scale& c, std::ostream* out) {
  *out << c.eighths << "/8";
}

class ScaledDecodeTest : public ::testing::TestWithParam<Scale> {};

TEST_P(ScaledDecodeTest, DecodesAtTheAskedEighthsOfTheFullSize) {
  const RgbImage picture = Ramps(100, 75);
  // Zero is no size of the picture, so a decoder that never called the scale function would fail
  // the two checks on the asked size.
  int asked_width = 0, asked_height = 0;
  const RgbImage read = DecodeJpeg(EncodeJpeg(picture, 90), [&](int width, int height) {
    asked_width = width;
    asked_height = height;
    return GetParam().eighths;
  });
  EXPECT_EQ(asked_width, 100);
  EXPECT_EQ(asked_height, 75);
  ASSERT_EQ(read.width, GetParam().width);
  ASSERT_EQ(read.height, GetParam().height);
  // The corners keep their colours: red grows across, green down.
  EXPECT_NEAR(read.Pixel(read.width - 1, 0)[0], picture.Pixel(99, 0)[0], 40);
  // The full-size corners are 99 * 255 / 100 = 252 red and 74 * 255 / 75 = 251 green. The margin
  // of 40 allows for compression loss and for one reduced pixel blending up to 8 x 8 original
  // ones.
  EXPECT_NEAR(read.Pixel(0, read.height - 1)[1], picture.Pixel(0, 74)[1], 40);
}

INSTANTIATE_TEST_SUITE_P(Eighths, ScaledDecodeTest,
                         ::testing::Values(Scale{1, 13, 10}, Scale{2, 25, 19}, Scale{3, 38, 29},
                                           Scale{4, 50, 38}, Scale{6, 75, 57}, Scale{8, 100, 75}),
                         [](const auto& info) { return std::to_string(info.param.eighths); });

// A file of image/tests/fixtures: pictures the library does not write itself.
std::string Fixture(const std::string& name) {
  return test_support::ScratchFolder::Read(std::string(IMAGE_FIXTURES) + "/" + name);
}

// The valid JPEG that the bad cases cut short or patch. Each call encodes afresh, and cases such
// as the half-length cut call it twice, relying on equal bytes for equal input.
std::string Good() {
  return EncodeJpeg(Ramps(320, 240), 90);
}

struct BadBytes {
  const char* name;
  std::string bytes;
  const char* reason;  // part of the error's text
  // The progressive case asks for 1: its output would be just 3750 x 3750, but libjpeg holds a
  // progressive picture's coefficients at full size. At two bytes each, 30000 x 30000 of them take
  // about 1.8 GB, far above the 256 MB limit.
  int eighths = 8;     // the scale asked for, as the thumbnails ask for 1
};
void PrintTo(const BadBytes& c, std::ostream* out) {
  *out << c.name;
}

class BadBytesTest : public JpegTest, public ::testing::WithParamInterface<BadBytes> {};

// Each case goes through memory first and then through a file, where the same reason must follow
// the path. FAIL leaves the test at once, so bytes that decode in memory never reach the file
// half.
TEST_P(BadBytesTest, AreRefusedWithTheReasonAndTheFileNamed) {
  const BadBytes& c = GetParam();
  const Eighths scale = [&](int, int) { return c.eighths; };
  try {
    DecodeJpeg(c.bytes, scale);
    FAIL() << "decoded";
  } catch (const ImageError& e) {
    EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
  }
  const std::string path = scratch_.Write("bad.jpg", c.bytes);
  try {
    ReadJpegFile(path, scale);
    FAIL() << "decoded";
  } catch (const ImageError& e) {
    // rfind with position 0 can match only at the start, so this checks that the message begins
    // with the path.
    EXPECT_EQ(std::string(e.what()).rfind(path + ": ", 0), 0u) << e.what();
    EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
  }
  EXPECT_FALSE(IsReadableJpeg(path));
}

// The end marker is a JPEG's last two bytes, so dropping two removes exactly that. Cutting before
// the frame header and adding an end marker leaves a well-formed stream with tables but no
// picture.
INSTANTIATE_TEST_SUITE_P(
    Bytes, BadBytesTest,
    ::testing::Values(
        BadBytes{"Empty", "", "Empty input file"},
        BadBytes{"Text", "not a picture at all", "Not a JPEG file: starts with 0x6e 0x6f"},
        BadBytes{"StartMarkerOnly", std::string("\xFF\xD8\xFF\xE0", 4), "Premature end"},
        BadBytes{"CutInTheTables", Good().substr(0, 100), "Premature end"},
        BadBytes{"CutInThePixels", Good().substr(0, Good().size() / 2), "Premature end"},
        BadBytes{"EndMarkerMissing", Good().substr(0, Good().size() - 2), "Premature end"},
        BadBytes{"NoPictureAfterTheTables", Good().substr(0, Good().find("\xFF\xC0")) + "\xFF\xD9",
                 "JPEG datastream contains no image"},
        BadBytes{"ZeroWidth", ClaimingSize(Good(), 0, 48), "Empty JPEG image"},
        BadBytes{"MorePixelsThanTheLimit", ClaimingSize(Good(), 60000, 60000),
                 "60000x60000 pixels is too large"},
        BadBytes{"ProgressiveNeedingMoreMemoryThanTheLimit",
                 ClaimingSize(Fixture("progressive_gray.jpg"), 30000, 30000),
                 "needs more than 256 MB to decode", 1}),
    test_support::CaseName());

// The large file begins with a valid JPEG and is stretched to one byte over the limit, so its size
// is the sole ground for the expected message.
TEST_F(JpegTest, AMissingFileOrOneLargerThanTheLimitIsRefusedUnread) {
  const struct {
    std::string path;
    const char* reason;
  } cases[] = {{scratch_.Path("absent.jpg"), "cannot open"},
               {scratch_.Write("huge.jpg", Good()), "larger than 64 MB"}};
  // Sparse where the file system allows: no disk used.
  fs::resize_file(platform::Utf8Path(cases[1].path), kMaxJpegFileSize + 1);
  for (const auto& c : cases) {
    try {
      ReadJpegFile(c.path);
      // ADD_FAILURE records the failure and carries on, so the second path is still tried when the
      // first one decodes.
      ADD_FAILURE() << c.path << " decoded";
    } catch (const ImageError& e) {
      EXPECT_EQ(std::string(e.what()), c.path + ": " + c.reason);
    }
    EXPECT_FALSE(IsReadableJpeg(c.path));
  }
}

TEST_F(JpegTest, NothingToWriteOrNowhereToWriteItIsAnError) {
  EXPECT_THROW(EncodeJpeg(RgbImage(), 95), ImageError);
  // Each case has one thing wrong: an empty picture with a usable path, or a good picture whose
  // parent folder was not created.
  const struct {
    RgbImage picture;
    std::string path;
    std::string message;
  } cases[] = {{RgbImage(), scratch_.Path("empty.jpg"), "no picture to write to "},
               {Ramps(8, 8), scratch_.Path("missing/folder.jpg"), "cannot write "}};
  for (const auto& c : cases) {
    try {
      WriteJpegFile(c.path, c.picture, 90);
      ADD_FAILURE() << c.path << " written";
    } catch (const ImageError& e) {
      EXPECT_EQ(std::string(e.what()), c.message + c.path);
    }
    // A refused write must leave no file behind, not even an empty one.
    EXPECT_FALSE(fs::exists(platform::Utf8Path(c.path)));
  }
}

}  // namespace
}  // namespace image
