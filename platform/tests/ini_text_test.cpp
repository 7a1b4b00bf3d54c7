// SplitIniLines: what each line of INI text is, with its name and value, from cases of the
// forms the simulators' files and the profile files take.
#include "platform/ini_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/case_name.h"

namespace platform {
namespace {

// One line as "number kind name=value", sections as "number [name] after", unclosed "[name".
std::string Describe(const IniLine& line) {
  // The number leads every form, so a case also fails when lines are miscounted, for example when
  // CRLF is taken for two line ends.
  std::string text = std::to_string(line.number) + " ";
  switch (line.kind) {
    case IniLine::Kind::kBlank:
      return text + "blank";
    case IniLine::Kind::kOther:
      return text + "other";
    case IniLine::Kind::kEntry:
      // Name and value are joined with no blanks of their own, so any blank left untrimmed shows:
      // "\t type  =  TCP/IP \t" has to come out as "type=TCP/IP".
      return text.append(line.name).append("=").append(line.value);
    case IniLine::Kind::kSection:
      text.append("[").append(line.name);
      // Returning before the bracket is added keeps "[Camera" distinct from "[Camera]".
      if (!line.closed) return text;
      // The blank is added only when text follows the section: "[c]]" has the name "c" and "]"
      // after it, described as "[c] ]", while "[a]" gets no trailing blank.
      return text.append("]").append(line.after.empty() ? "" : " ").append(line.after);
  }
  return text;
}

// `lines` holds one Describe text for each line of `text`, in order. `comment_marks` comes last
// with a default, so a case names it only to change which characters start a comment.
struct SplitCase {
  std::string name;
  std::string text;
  std::vector<std::string> lines;
  std::string comment_marks = ";";
};

class SplitIniLinesTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitIniLinesTest, ClassifiesEachLine) {
  const SplitCase& c = GetParam();
  std::vector<std::string> described;
  for (const IniLine& line : SplitIniLines(c.text, {c.comment_marks})) {
    described.push_back(Describe(line));
  }
  // Comparing the whole lists makes a missing or extra line fail as surely as a wrong one.
  EXPECT_EQ(described, c.lines);
}

// The two hash cases belong together: with ";" alone "# note" has no equals sign and is "other",
// while "#k=v" is an entry named "#k"; with ";#" the first becomes blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitIniLinesTest,
    ::testing::Values(
        SplitCase{"SectionsAndKeys",
                  "[Camera]\nDevices=2\n[Device0]\nName=Veltro\n",
                  {"1 [Camera]", "2 Devices=2", "3 [Device0]", "4 Name=Veltro"}},
        SplitCase{"BlanksAroundNamesAndValuesDropped",
                  "  [ Link ]  \n\t type  =  TCP/IP \t\n",
                  {"1 [Link]", "2 type=TCP/IP"}},
        SplitCase{"BlanksInsideKept",
                  "[my section]\nmy key = a b  c\n",
                  {"1 [my section]", "2 my key=a b  c"}},
        SplitCase{"FirstEqualsSplits", "k = a=b\n", {"1 k=a=b"}},
        SplitCase{"EmptyValueAndEmptyKey", "k=\n= v\n", {"1 k=", "2 =v"}},
        SplitCase{
            "BlankLinesCounted", "\n   \n\t\nk=v\n", {"1 blank", "2 blank", "3 blank", "4 k=v"}},
        SplitCase{"NoFinalLineEnd", "[a]\nk=v", {"1 [a]", "2 k=v"}},
        SplitCase{"CrLfLikeLf", "[a]\r\nk=v\r\n\r\n", {"1 [a]", "2 k=v", "3 blank"}},
        SplitCase{"Comments",
                  "; whole line\n   ; indented\nk=v ; not a comment here\n",
                  {"1 blank", "2 blank", "3 k=v ; not a comment here"}},
        SplitCase{"HashIsTextByDefault", "# note\n#k=v\n", {"1 other", "2 #k=v"}},
        SplitCase{"HashAsCommentWhenAsked", "# note\n[a] # note\n", {"1 blank", "2 [a]"}, ";#"},
        SplitCase{"CommentAfterSection", "[a] ; the first\n", {"1 [a]"}},
        SplitCase{"TextAfterSection", "[a] b\n[c]]\n", {"1 [a] b", "2 [c] ]"}},
        SplitCase{"UnclosedSection", "[Camera\n[\n", {"1 [Camera", "2 ["}},
        SplitCase{"EmptySectionName", "[]\n[  ]\n", {"1 []", "2 []"}},
        SplitCase{"LineWithoutEquals",
                  "[punches]\n7 2024-01-02 08:00:00\nwords\n",
                  {"1 [punches]", "2 other", "3 other"}},
        SplitCase{"ByteOrderMarkDropped", "\xEF\xBB\xBF[a]\nk=v\n", {"1 [a]", "2 k=v"}},
        SplitCase{"ByteOrderMarkOnlyAtTheStart", "k=v\n\xEF\xBB\xBF[a]\n", {"1 k=v", "2 other"}},
        SplitCase{"NonAsciiKept", "[设备]\n名称 = 文档相机\n", {"1 [设备]", "2 名称=文档相机"}},
        SplitCase{"NothingAtAll", "", {}},
        SplitCase{"OnlyLineEnds", "\n\r\n", {"1 blank", "2 blank"}}),
    test_support::CaseName());

TEST(SplitIniLines, TextIsTheLineWithoutItsEnd) {
  // The lines may view the literal directly, since it lives as long as the program.
  const std::vector<IniLine> lines = SplitIniLines("  k = v \t\r\n\x01x\n");
  // This has to stop the test on failure, because the checks below index both lines.
  ASSERT_EQ(lines.size(), 2u);
  // The text keeps the outer blanks that a name and value lose, but neither the CR nor the LF.
  EXPECT_EQ(lines[0].text, "  k = v \t");
  // The \x escape ends at the "x", which is no hex digit, so this is a control character and a
  // letter, and neither is dropped as a blank.
  EXPECT_EQ(lines[1].text, "\x01x");
}

TEST(SplitIniLines, NulInsideAValueStays) {
  // The length counts k, =, a, NUL, b and the line end; without it the string would stop at the
  // NUL and hold just "k=a".
  const std::string text("k=a\0b\n", 6);  // the lines view it: it must outlive them
  const std::vector<IniLine> lines = SplitIniLines(text);
  ASSERT_EQ(lines.size(), 1u);
  // The expected view needs its length too, or it would end after "a".
  EXPECT_EQ(lines[0].value, std::string_view("a\0b", 3));
}

}  // namespace
}  // namespace platform
