// ReadProfileString over files of every form: natively through our reader, under Wine through the
// system's profile functions, so one table holds both to the same answers.
#include "platform/ini_profile.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/case_name.h"
#include "tests/support/scratch_folder.h"

namespace platform {
namespace {

struct ProfileCase {
  std::string name;
  std::string file;  // the file's bytes; "-" for no file at all
  std::string section;
  std::string key;
  std::string value;  // "fallback" where the key is not found
};

class ReadProfileStringTest : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(ReadProfileStringTest, ReadsAsTheProfileFunctions) {
  const ProfileCase& c = GetParam();
  const test_support::ScratchFolder scratch("ini-profile");
  // A name of its own per case: Windows keeps the profiles it read by name and may answer from
  // an earlier case's file written at the same path a moment before.
  const std::string name = c.name + ".ini";
  const std::string path = c.file == "-" ? scratch.Path(name) : scratch.Write(name, c.file);
  EXPECT_EQ(ReadProfileString(path, c.section, c.key, "fallback"), c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadProfileStringTest,
    ::testing::Values(
        ProfileCase{"MissingFile", "-", "s", "k", "fallback"},
        ProfileCase{"EmptyFile", "", "s", "k", "fallback"},
        ProfileCase{"LfLineEnds", "[s]\nk=v\n", "s", "k", "v"},
        ProfileCase{"CrLfLineEnds", "[s]\r\nk=v\r\n", "s", "k", "v"},
        ProfileCase{"NoFinalLineEnd", "[s]\nk=v", "s", "k", "v"},
        ProfileCase{"BlankLinesBetween", "\n[s]\n\n  \nk=v\n", "s", "k", "v"},
        ProfileCase{"KeyOfAnotherSection", "[s]\na=1\n[t]\nk=v\n", "s", "k", "fallback"},
        ProfileCase{"KeyBeforeAnySection", "k=v\n[s]\n", "s", "k", "fallback"},
        ProfileCase{"SectionRepeatedOnlyFirstRead", "[s]\na=1\n[t]\n[s]\nk=v\n", "s", "k",
                    "fallback"},
        ProfileCase{"KeyInFirstOfRepeatedSection", "[s]\nk=v\n[s]\nk=w\n", "s", "k", "v"},
        ProfileCase{"CommentedKeyIsAnotherName", "[s]\n;k=old\nk=v\n", "s", "k", "v"},
        ProfileCase{"MalformedLinePassedOver", "[s]\njust words\nk=v\n", "s", "k", "v"},
        ProfileCase{"UnclosedSectionIsNoSection", "[s\nk=v\n", "s", "k", "fallback"},
        ProfileCase{"BlanksInsideSectionName", "[ my s ]\nk=v\n", "my s", "k", "v"},
        ProfileCase{"EqualsInsideValue", "[s]\nk=a=b\n", "s", "k", "a=b"},
        ProfileCase{"ByteOrderMark", "\xEF\xBB\xBF[s]\r\nk=v\r\n", "s", "k", "v"}),
    test_support::CaseName());

}  // namespace
}  // namespace platform
