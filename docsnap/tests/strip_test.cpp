// Capture names, the picture strip with its menu, and the two joins.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "docsnap/docsnap_texts.h"
#include "docsnap/tests/presenter_fixture.h"
#include "tests/support/case_name.h"

namespace docsnap::testing {
namespace {

using ::testing::ElementsAre;

// Follows pictures through the strip: a capture is written under a name made of the time and a
// drawn number, the folder is listed again, and the menu and the joins then work on that listing.
// The strip is a snapshot, so tests that change the folder afterwards can tell whether an action
// goes by the listing or by the disk. The fakes fix the time and hand out the queued draws in
// order, which makes each expected file name predictable.
TEST_F(PresenterTest, ACaptureIsNamedByDateTimeAndNumberAndListed) {
  Start();
  names_.draws = {42};
  presenter_.TakePicture();
  const std::string path = PicturePath("2026030405060742.jpg");
  EXPECT_THAT(camera_.calls, ElementsAre("SetCaptureOption(1)", "CaptureToFile(" + path + ")"));
  EXPECT_THAT(view_.strip, ElementsAre("2026030405060742.jpg"));
}

TEST_F(PresenterTest, AnExistingNameIsDrawnAgainRatherThanOverwritten) {
  Start();
  // The first capture takes one 7. The second draws 7 twice, finds that file there both times, and
  // settles on 8.
  names_.draws = {7, 7, 7, 8};
  presenter_.TakePicture();
  presenter_.TakePicture();
  EXPECT_THAT(view_.strip, ElementsAre("202603040506077.jpg", "202603040506078.jpg"));
}

TEST_F(PresenterTest, TheStripListsLongNamesWithoutRegardToCase) {
  Start();
  // Names need more than five characters to be listed: "12345" and "c.jpg" are left out and
  // "123456" is kept. With the capture at index 1 that makes four.
  for (const char* name : {"b_second.jpg", "A_first.jpg", "c.jpg", "12345", "123456"}) {
    PutPicture(name);
  }
  presenter_.TakePicture();
  EXPECT_EQ(view_.strip.size(), 4u);
  EXPECT_EQ(view_.strip[0], "123456");
  EXPECT_EQ(view_.strip[2], "A_first.jpg");
  EXPECT_EQ(view_.strip[3], "b_second.jpg");
}

// A started presenter with three pictures in its strip.
class FilledStripTest : public PresenterTest {
 protected:
  void SetUp() override {
    // Has to come first, since Start empties the folder and would delete the three pictures.
    Start();
    for (const char* name : {"20260101000001.jpg", "20260101000002.jpg", "20260101000003.jpg"}) {
      PutPicture(name);
    }
    // The capture sorts after the January names, so the strip holds columns 0 to 3 and column 4 is
    // the empty one.
    presenter_.TakePicture();  // lists the folder with its capture
    camera_.calls.clear();
  }
};

TEST_F(FilledStripTest, ShowOpensTheSelectedPictureOrSaysItIsMissing) {
  presenter_.SelectColumn(1);
  presenter_.OpenSelectedPicture();
  EXPECT_THAT(view_.opened, ElementsAre(PicturePath("20260101000002.jpg")));
  presenter_.SelectColumn(4);  // the empty last column
  presenter_.OpenSelectedPicture();
  EXPECT_THAT(view_.BoxTexts(), ElementsAre(texts::kFileMissing));
}

TEST_F(FilledStripTest, OpenFolderRecreatesAndExploresIt) {
  // Removed after start-up, so the folder that exists below was made by OpenPictureFolder.
  std::filesystem::remove_all(Pictures());
  presenter_.OpenPictureFolder();
  EXPECT_TRUE(std::filesystem::is_directory(Pictures()));
  EXPECT_THAT(view_.explored, ElementsAre(presenter_.Folder().path()));
}

TEST_F(FilledStripTest, DeleteAsksFirstAndCancelKeepsTheFile) {
  presenter_.SelectColumn(0);
  // Answers the first question; the later delete finds no queued answer, which the fake window
  // treats as a confirmation.
  view_.answers = {kPressedCancel};
  presenter_.DeleteSelectedPicture();
  EXPECT_TRUE(Exists("20260101000001.jpg"));
  ASSERT_EQ(view_.boxes.size(), 1u);
  EXPECT_EQ(view_.boxes[0].text, texts::kConfirmDelete);
  EXPECT_EQ(view_.boxes[0].buttons, MessageButtons::OkCancel);
  EXPECT_EQ(view_.boxes[0].kind, MessageKind::Warning);

  // The column is not selected again, so a cancelled delete must keep the selection.
  presenter_.DeleteSelectedPicture();
  EXPECT_FALSE(Exists("20260101000001.jpg"));
  EXPECT_EQ(view_.strip.size(), 3u);
}

// The question comes before the check for a file, so both boxes appear even though there is
// nothing to delete.
TEST_F(FilledStripTest, DeletingTheEmptyColumnConfirmsThenSaysTheFileIsMissing) {
  presenter_.SelectColumn(4);
  presenter_.DeleteSelectedPicture();
  EXPECT_THAT(view_.BoxTexts(), ElementsAre(texts::kConfirmDelete, texts::kFileMissing));
  EXPECT_EQ(view_.strip.size(), 4u);
}

TEST_F(FilledStripTest, ClearDeletesOnlyListedFilesAndEmptiesTheStripWithoutListing) {
  PutPicture("20260101000009.jpg");  // arrived after the last refresh
  PutPicture("short");
  view_.answers = {kPressedCancel};
  presenter_.DeleteAllPictures();
  EXPECT_TRUE(Exists("20260101000001.jpg"));

  presenter_.DeleteAllPictures();
  // Empty although two files remain in the folder: the strip is cleared, not listed again.
  EXPECT_TRUE(view_.strip.empty());
  EXPECT_FALSE(Exists("20260101000001.jpg"));
  EXPECT_FALSE(Exists("20260101000003.jpg"));
  EXPECT_TRUE(Exists("20260101000009.jpg"));
  EXPECT_TRUE(Exists("short"));
}

TEST_F(FilledStripTest, JoinFirstTwoUsesTheChosenModeAndKeepsTheSources) {
  names_.draws = {5};
  view_.vertical = false;
  presenter_.JoinFirstTwoPictures();
  // The last argument is the join mode: 2 when the window's vertical choice is off, 1 when it is
  // on.
  EXPECT_THAT(camera_.calls,
              ElementsAre("CombineImages(" + PicturePath("202603040506075combin.jpg") + "," +
                          PicturePath("20260101000001.jpg") + "," +
                          PicturePath("20260101000002.jpg") + ",2)"));
  EXPECT_THAT(view_.BoxTexts(), ElementsAre(texts::kJoinDone));
  EXPECT_TRUE(Exists("20260101000001.jpg"));
  EXPECT_TRUE(Exists("20260101000002.jpg"));
  // The joined picture is added to the four listed before, so the folder was listed again after
  // the join.
  EXPECT_EQ(view_.strip.size(), 5u);
}

struct JoinRefusal {
  const char* name;
  // Files taken from the disk once the strip is filled, so that the strip still names them.
  std::vector<std::string> remove;
  const char* message;
};
void PrintTo(const JoinRefusal& c, std::ostream* out) {
  *out << c.name;
}

class JoinRefusalTest : public FilledStripTest,
                        public ::testing::WithParamInterface<JoinRefusal> {};

TEST_P(JoinRefusalTest, SaysWhyAndJoinsNothing) {
  for (const std::string& name : GetParam().remove) {
    // Done behind the presenter's back: the refusal has to come from looking at the disk, not at
    // the strip.
    std::filesystem::remove(Pictures() / name);
  }
  presenter_.JoinFirstTwoPictures();
  EXPECT_TRUE(camera_.CallsTo("CombineImages").empty());
  EXPECT_THAT(view_.BoxTexts(), ElementsAre(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(
    Join, JoinRefusalTest,
    ::testing::Values(JoinRefusal{"FirstGone", {"20260101000001.jpg"}, "第一张图片不存在！"},
                      JoinRefusal{"SecondGone", {"20260101000002.jpg"}, "第二张图片不存在！"}),
    test_support::CaseName());

TEST_F(FilledStripTest, CardJoinsTheTwoSidesJustTakenAndLeavesEarlierPicturesAlone) {
  // Used in the order front, back, joined picture.
  names_.draws = {10, 20, 30};
  presenter_.TakeCardPicture();
  const std::string front = PicturePath("2026030405060710.jpg");
  const std::string back = PicturePath("2026030405060720.jpg");
  // Automatic cropping is switched on again before each side, whatever crop mode is selected.
  EXPECT_THAT(camera_.calls,
              ElementsAre("SetAutoCrop(1)", "SetCaptureOption(1)", "CaptureToFile(" + front + ")",
                          "SetAutoCrop(1)", "SetCaptureOption(1)", "CaptureToFile(" + back + ")",
                          "CombineImages(" + PicturePath("2026030405060730combin.jpg") + "," +
                              front + "," + back + ",1)"));
  EXPECT_THAT(view_.BoxTexts(), ElementsAre(texts::kPlaceFront, texts::kPlaceBack));
  // Both sides are gone once they are joined. The joined name comes before the earlier capture
  // because, after the same fourteen digits of time, '3' is less than '5'.
  EXPECT_THAT(view_.strip,
              ElementsAre("20260101000001.jpg", "20260101000002.jpg", "20260101000003.jpg",
                          "2026030405060730combin.jpg", "20260304050607500.jpg"));
}

struct FailedJoin {
  const char* name;
  JoinResult result;
};
void PrintTo(const FailedJoin& c, std::ostream* out) {
  *out << c.name;
}

class FailedJoinTest : public FilledStripTest, public ::testing::WithParamInterface<FailedJoin> {};

// The control's join may fail without a word: both sides of the card stay, and the user is told.
TEST_P(FailedJoinTest, CardKeepsBothSidesAndSaysTheJoinFailed) {
  camera_.join_result = GetParam().result;
  names_.draws = {10, 20, 30};
  presenter_.TakeCardPicture();
  EXPECT_TRUE(Exists("2026030405060710.jpg"));
  EXPECT_TRUE(Exists("2026030405060720.jpg"));
  EXPECT_THAT(view_.BoxTexts(),
              ElementsAre(texts::kPlaceFront, texts::kPlaceBack, texts::kJoinFailed));
  // The back side can be in the strip only if the folder was listed again after the failed join.
  EXPECT_NE(std::find(view_.strip.begin(), view_.strip.end(), "2026030405060720.jpg"),
            view_.strip.end());
}

TEST_P(FailedJoinTest, JoinFirstTwoSaysTheJoinFailedAndKeepsTheSources) {
  camera_.join_result = GetParam().result;
  presenter_.JoinFirstTwoPictures();
  // Shows that the join was attempted, so the message reports its result and not a refusal
  // beforehand.
  ASSERT_EQ(camera_.CallsTo("CombineImages").size(), 1u);
  EXPECT_THAT(view_.BoxTexts(), ElementsAre(texts::kJoinFailed));
  EXPECT_TRUE(Exists("20260101000001.jpg"));
  EXPECT_TRUE(Exists("20260101000002.jpg"));
}

// Both tests above run with each result, and the two kinds of failure must lead to the same
// message.
INSTANTIATE_TEST_SUITE_P(Join, FailedJoinTest,
                         ::testing::Values(FailedJoin{"NothingWritten", JoinResult::Nothing},
                                           FailedJoin{"NotAJpeg", JoinResult::NotAJpeg}),
                         test_support::CaseName());

TEST_F(PresenterTest, JoinWithOnePictureListedSaysThereIsNothingToJoin) {
  Start();
  presenter_.TakePicture();
  presenter_.JoinFirstTwoPictures();
  EXPECT_THAT(view_.BoxTexts(), ElementsAre(texts::kNothingToJoin));
  EXPECT_TRUE(camera_.CallsTo("CombineImages").empty());
}

TEST_F(PresenterTest, CardWithoutACameraStopsAfterTheFailedCapture) {
  camera_.devices.clear();
  Start();
  presenter_.TakeCardPicture();
  EXPECT_THAT(view_.BoxTexts(), ElementsAre(texts::kPlaceFront, texts::kCaptureFailed));
  // Automatic cropping is sent even with no device; the capture itself never reaches the camera,
  // and the back side is not asked for.
  EXPECT_THAT(camera_.calls, ElementsAre("SetAutoCrop(1)"));
}

TEST_F(PresenterTest, CardStopsWhenACaptureLeavesNoFile) {
  Start();
  // Two earlier pictures are listed first, so a join that wrongly went on would have something to
  // take.
  presenter_.TakePicture();
  presenter_.TakePicture();
  // The capture call still goes through but leaves no file, so success has to be judged by the
  // file.
  camera_.capture_writes = false;
  camera_.calls.clear();
  presenter_.TakeCardPicture();
  EXPECT_THAT(view_.BoxTexts(), ElementsAre(texts::kPlaceFront, texts::kCaptureFailed));
  EXPECT_TRUE(camera_.CallsTo("CombineImages").empty());
  EXPECT_EQ(view_.strip.size(), 2u);
}

}  // namespace
}  // namespace docsnap::testing
