// Thumbnail scaling, bad files in the strip, and the thumbnail worker.
#include "docsnap/thumbnail.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "docsnap/thumbnail_loader.h"
#include "image/jpeg.h"
#include "image/tests/test_pictures.h"
#include "tests/support/address_sanitizer.h"
#include "tests/support/case_name.h"
#include "tests/support/scratch_folder.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace docsnap {
namespace {

namespace fs = std::filesystem;

// Checks how a picture's size maps to a cell and a decoding scale, how a JPEG file becomes a
// thumbnail, and how the worker thread hands thumbnails over. The sizing cases are pure
// arithmetic, while the file tests write small pictures into a scratch folder and decode them
// again. The loader tests gather deliveries in a map under a mutex and wait on a condition
// variable, since the callback runs on the loader's thread. The last test repeats this in a child
// process with little address space.
struct FitCase {
  const char* name;
  Size picture;
  Size fitted;
  int eighths;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in place
// of its raw bytes.
void PrintTo(const FitCase& c, std::ostream* out) {
  *out << c.name;
}

class FitTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitTest, FitsTheCellAndDecodesAtTheSmallestCoveringScale) {
  // The same box DecodeThumbnail uses by default: 100 - 2 by 78 - 2.
  const Size box{98, 76};
  EXPECT_EQ(FitInside(GetParam().picture, box), GetParam().fitted);
  EXPECT_EQ(CoveringEighths(GetParam().picture, box), GetParam().eighths);
}

// JustAboveTheCell, for example: 200 * 98 / 300 gives height 65. One and two eighths decode to
// widths 38 and 75, short of 98; three eighths gives 113 by 75, which covers 98 by 65.
INSTANTIATE_TEST_SUITE_P(
    Cells, FitTest,
    ::testing::Values(FitCase{"FiveMegapixelLandscape", {2592, 1944}, {98, 73}, 1},
                      FitCase{"Portrait", {1944, 2592}, {57, 76}, 1},
                      FitCase{"WideStrip", {4000, 500}, {98, 12}, 1},
                      FitCase{"JustAboveTheCell", {300, 200}, {98, 65}, 3},
                      FitCase{"SmallerThanTheCell", {50, 40}, {95, 76}, 8},
                      FitCase{"Empty", {0, 0}, {0, 0}, 1}),
    test_support::CaseName());

// A picture whose left half is red and right half blue.
image::RgbImage Halves(int width, int height) {
  image::RgbImage image(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = image.Row(y) + x * 3;
      p[0] = x < width / 2 ? 220 : 20;
      p[2] = x < width / 2 ? 20 : 220;
    }
  }
  return image;
}

class JpegFileTest : public ::testing::Test {
 protected:
  std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

  test_support::ScratchFolder scratch_{"docsnap-jpeg"};
  // A reference into scratch_, so it must stay declared after it.
  const fs::path& dir_ = scratch_.root();
};

TEST_F(JpegFileTest, ThumbnailIsFittedAndKeepsThePicture) {
  image::WriteJpegFile(PathOf("big.jpg"), Halves(1600, 1200), 85);
  const image::RgbImage thumbnail = DecodeThumbnail(PathOf("big.jpg"));
  ASSERT_EQ(thumbnail.width, 98);
  ASSERT_EQ(thumbnail.height, 73);
  // The thumbnail is 98 wide, so the colours meet near column 49; columns 5 and 90 lie well clear
  // of that edge. The tolerance of 16 allows for JPEG loss.
  EXPECT_NEAR(thumbnail.Row(36)[5 * 3], 220, 16);       // red on the left
  EXPECT_NEAR(thumbnail.Row(36)[90 * 3 + 2], 220, 16);  // blue on the right
}

struct BadFile {
  const char* name;
  std::string bytes;
};
void PrintTo(const BadFile& c, std::ostream* out) {
  *out << c.name;
}

// Takes the scratch folder from the fixture and the file contents from the parameter.
class BadJpegTest : public JpegFileTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(BadJpegTest, RaisesAJpegErrorNamingTheFile) {
  // "absent" is a marker, not content: the file is then never created, which differs from the
  // Empty case, where it exists with no bytes.
  if (GetParam().bytes != "absent") {
    std::ofstream(dir_ / "bad.jpg", std::ios::binary) << GetParam().bytes;
  }
  try {
    DecodeThumbnail(PathOf("bad.jpg"));
    FAIL() << "decoded";
  } catch (const image::ImageError& e) {
    EXPECT_NE(std::string(e.what()).find("bad.jpg"), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(Files, BadJpegTest,
                         ::testing::Values(BadFile{"Missing", "absent"}, BadFile{"Empty", ""},
                                           BadFile{"Text", "not a picture at all"},
                                           BadFile{"HeaderOnly",
                                                   std::string("\xFF\xD8\xFF\xE0", 4)}),
                         test_support::CaseName());

TEST_F(JpegFileTest, LoaderDeliversEveryColumnOfTheNewestBatchOnItsOwnThread) {
  image::WriteJpegFile(PathOf("a.jpg"), Halves(400, 300), 85);
  std::ofstream(dir_ / "broken.jpg") << "broken";
  // This state is declared before the loader and so outlives it: the loader's destructor joins the
  // worker, which may still be running the callback.
  std::mutex mutex;
  std::condition_variable done;
  std::map<int, Size> delivered;
  std::uint64_t last_batch = 0;
  const auto caller = std::this_thread::get_id();
  bool on_other_thread = true;
  ThumbnailLoader loader([&](std::uint64_t batch, int column, image::RgbImage thumbnail) {
    std::lock_guard lock(mutex);
    // Once false it stays false, so a single delivery on the calling thread is enough to fail the
    // test.
    on_other_thread = on_other_thread && std::this_thread::get_id() != caller;
    if (batch != last_batch) return;
    delivered[column] = {thumbnail.width, thumbnail.height};
    done.notify_all();
  });
  {
    // Held over both loads so that no callback can compare its batch with last_batch before the
    // second number is stored. A thumbnail of the first batch that is already under way waits here
    // and is then dropped.
    std::lock_guard lock(mutex);
    loader.Load({PathOf("a.jpg"), PathOf("a.jpg"), PathOf("a.jpg")});
    last_batch = loader.Load({PathOf("a.jpg"), PathOf("broken.jpg")});
  }
  // Declared after the loader, so it is released first on leaving the test; otherwise the worker
  // could block on the mutex while the destructor joins it.
  std::unique_lock lock(mutex);
  ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(10), [&] { return delivered.size() == 2; }))
      << "waited 10 s for two thumbnails";
  EXPECT_EQ(delivered[0], (Size{98, 73}));
  // The broken file still gets its delivery, with an empty picture.
  EXPECT_EQ(delivered[1], (Size{0, 0}));
  EXPECT_TRUE(on_other_thread);
}

}  // namespace
}  // namespace docsnap

namespace docsnap {
namespace {

#if !defined(_WIN32) && !HRM_ADDRESS_SANITIZER
// A 32-bit DocSnap has about 2 GB of address space: a 1 GB file in its folder must not be read
// into memory, and a failure of any kind must leave an empty cell rather than end the program.
// The child process plays that with an address-space limit.
TEST_F(JpegFileTest, LoaderInALimitedAddressSpaceLeavesOversizedFilesEmpty) {
  {
    // Creates the file and closes it at once, as resize_file needs an existing one.
    std::ofstream(dir_ / "oneGBfile.jpg");
    fs::resize_file(dir_ / "oneGBfile.jpg", std::uintmax_t{1} << 30);  // sparse: no disk used
  }
  scratch_.Write("claims.jpg",
                 image::ClaimingSize(image::EncodeJpeg(Halves(16, 16), 80), 60000, 60000));
  image::WriteJpegFile(PathOf("a.jpg"), Halves(400, 300), 85);
  // Runs only in the child that EXPECT_EXIT starts, so the limit does not touch the other tests.
  // Each exit code names an outcome: 0 as expected, 2 no limit set, 3 timed out, 4 wrong sizes.
  const auto in_limited_space = [&] {
    // 768 MiB, less than the 1 GiB file, so that file cannot be held in memory whole.
    const rlimit limit{rlim_t{768} << 20, rlim_t{768} << 20};
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
    std::mutex mutex;
    std::condition_variable done;
    std::map<int, Size> delivered;
    ThumbnailLoader loader([&](std::uint64_t, int column, image::RgbImage thumbnail) {
      std::lock_guard lock(mutex);
      delivered[column] = {thumbnail.width, thumbnail.height};
      done.notify_all();
    });
    // The good picture comes last: its thumbnail shows that the worker outlived both failures.
    loader.Load({PathOf("oneGBfile.jpg"), PathOf("claims.jpg"), PathOf("a.jpg")});
    std::unique_lock lock(mutex);
    if (!done.wait_for(lock, std::chrono::seconds(20), [&] { return delivered.size() == 3; })) {
      std::_Exit(3);  // waited 20 s for three cells
    }
    const bool as_expected =
        delivered[0] == Size{0, 0} && delivered[1] == Size{0, 0} && delivered[2] == Size{98, 73};
    // Ends the process without running destructors, so the worker is not joined here.
    std::_Exit(as_expected ? 0 : 4);
  };
  EXPECT_EXIT(in_limited_space(), ::testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
}  // namespace docsnap
