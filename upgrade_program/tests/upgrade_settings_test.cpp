// The upgrade program's settings texts: the command line's name=value items, the numbers and
// flags read from them, the AutoRunApps list, the 大小 cell and the start-up names.
#include "upgrade_program/upgrade_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"
#include "upgrade_program/size_text.h"

namespace upgrade_program {
namespace {

using Items = std::vector<std::string>;
using test_support::ScratchFolder;

// Checks the functions that turn start-up texts into settings, mostly through tables of input and
// expected result, so a further rule is best added as a row. Settings are first collected as plain
// strings, from the command line or from a file; separate functions then make the port, the flags
// and the program list out of them. Fallbacks such as port 9001 therefore belong to the
// conversion, and the collected text stays as it was given. Only the file test touches the disk.
TEST(CommandLineSettings, NameValueItemsMatchedWithoutCaseFirstOccurrenceCounting) {
  const UpgradeSettings all = SettingsFromCommandLine(
      {"-APPNAME=人事 系统", "-serverhost=10.0.0.8", "-ServerPort=9100", "-AutoExit=true",
       "-AutoUpgrade=yes", "-AutoRunApps=a.exe|b.exe", "-publicKEY=Keys\\site.pub"});
  EXPECT_EQ(all.AppName, "人事 系统");
  EXPECT_EQ(all.ServerHost, "10.0.0.8");
  EXPECT_EQ(all.ServerPort, "9100");
  EXPECT_EQ(all.AutoExit, "true");
  // Kept as given, although IsTrue will later take "yes" for false.
  EXPECT_EQ(all.AutoUpgrade, "yes");
  EXPECT_EQ(all.AutoRunApps, "a.exe|b.exe");
  EXPECT_EQ(all.PublicKey, "Keys\\site.pub");

  // The name ends at the first equals sign, so "-ServerHost=a=b" gives "a=b", and it has to match
  // as a whole: a missing dash, an extra letter or a blank before the sign makes it another name.
  const struct {
    const char* name;
    Items arguments;
    std::string host;
  } cases[] = {
      {"value after the first equals sign", {"-ServerHost=a=b"}, "a=b"},
      {"first occurrence counts", {"-ServerHost=first", "-SERVERHOST=second"}, "first"},
      {"empty value", {"-ServerHost="}, ""},
      {"no equals sign", {"-ServerHost"}, ""},
      {"other names ignored", {"ServerHost=x", "-ServerHostX=y", "/ServerHost=z"}, ""},
      {"blanks belong to the name", {"-ServerHost =x"}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SettingsFromCommandLine(c.arguments).ServerHost, c.host) << c.name;
  }
  const UpgradeSettings none = SettingsFromCommandLine({"unrelated"});
  EXPECT_EQ(none.AppName, "");
  EXPECT_EQ(none.ServerPort, "");
  EXPECT_EQ(none.AutoRunApps, "");
  EXPECT_EQ(none.PublicKey, "");
}

TEST(FileSettings, PublicKeyFromUpgradeConfigEmptyWhenAbsent) {
  ScratchFolder folder;
  const std::string with = folder.Write("with.ini", "[UpgradeConfig]\r\nPublicKey=site.pub\r\n");
  const std::string without = folder.Write("without.ini", "[UpgradeConfig]\r\nServerPort=9\r\n");
  EXPECT_EQ(SettingsFromFile(with).PublicKey, "site.pub");
  // A missing key reads as empty text and does not disturb the other values of the section.
  EXPECT_EQ(SettingsFromFile(without).PublicKey, "");
  EXPECT_EQ(SettingsFromFile(without).ServerPort, "9");
}

TEST(SettingValues, PortIsAnIntegerOr9001AndFlagsAreTrueInAnyCase) {
  // Hexadecimal is accepted: 0x2328 = 8192 + 768 + 32 + 8 = 9000. The blank in "80 " makes the
  // text no integer, so it becomes 9001 and not 80; -1 is an integer and comes back unchanged.
  const std::pair<std::string, int32_t> ports[] = {{"9000", 9000}, {"0x2328", 9000}, {"abc", 9001},
                                                   {"", 9001},     {"80 ", 9001},    {"-1", -1}};
  for (const auto& [text, port] : ports) EXPECT_EQ(PortSetting(text), port) << text;
  // The whole text has to be the word, so a blank at the end makes it false.
  const std::pair<std::string, bool> flags[] = {{"true", true},   {"TRUE", true},   {"tRuE", true},
                                                {"True ", false}, {"False", false}, {"1", false},
                                                {"", false},      {"yes", false}};
  for (const auto& [text, value] : flags) EXPECT_EQ(IsTrue(text), value) << "\"" << text << "\"";
}

TEST(AutoRunApps, DelimitedTextWithQuotesBlanksAndATrailingBar) {
  // Blanks and control characters separate items just as the bar does, unless they are quoted. A
  // bar at the very end adds an empty item, but "a.exe| " does not. Inside quotes a doubled quote
  // stands for one, a missing closing quote is tolerated, and text right after a closing quote
  // starts a new item.
  const struct {
    std::string text;
    Items items;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"a.exe", {"a.exe"}},
      {"a.exe|b.exe", {"a.exe", "b.exe"}},
      {"a.exe|", {"a.exe", ""}},
      {"a.exe| ", {"a.exe"}},
      {"|a.exe", {"", "a.exe"}},
      {"a.exe||b.exe", {"a.exe", "", "b.exe"}},
      {"a.exe b.exe", {"a.exe", "b.exe"}},
      {"a.exe\tb.exe\r\n", {"a.exe", "b.exe"}},
      {" a.exe | b.exe ", {"a.exe", "b.exe"}},
      {"\"my app.exe\"|b.exe", {"my app.exe", "b.exe"}},
      {"\"say \"\"hi\"\".exe\"", {"say \"hi\".exe"}},
      {"\"open", {"open"}},
      {"\"a b\"c", {"a b", "c"}},
      {"Sub\\工具.exe", {"Sub\\工具.exe"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SplitAutoRunApps(c.text), c.items) << "\"" << c.text << "\"";
}

TEST(SizeCell, WholeKilobytesRoundedAtLeastOneWithThousandsSeparators) {
  // The sizes lie around the rounding limits: 1535 / 1024 is just under 1.5 and gives 1, while
  // 2560 / 1024 = 2.5 gives 3, where rounding halves to even would give 2. The largest int32_t
  // falls just short of 2097152 KB and is rounded up to it.
  const struct {
    int32_t size;
    const char* separator;
    std::string text;
  } cases[] = {
      {0, ",", "1 KB"},
      {100, ",", "1 KB"},
      {1024, ",", "1 KB"},
      {1535, ",", "1 KB"},
      {1536, ",", "2 KB"},
      {2560, ",", "3 KB"},
      {1048576, ",", "1,024 KB"},
      {1048576, ".", "1.024 KB"},
      {1048576, "", "1024 KB"},
      {-5, ",", "1 KB"},
      {2147483647, ",", "2,097,152 KB"},
  };
  for (const auto& c : cases) EXPECT_EQ(SizeText(c.size, c.separator), c.text) << c.size;
}

TEST(StartNames, SettingsFileAndTheMissingSettingsText) {
  // The extension is replaced whatever its case, and both kinds of path separator are understood.
  EXPECT_EQ(SettingsFileOf("C:\\HRM\\TarnwickUpgrade.exe"), "C:\\HRM\\TarnwickUpgrade.ini");
  EXPECT_EQ(SettingsFileOf("/opt/hrm/Upgrade.EXE"), "/opt/hrm/Upgrade.ini");
  // The separator at the end is kept, so a file name can be appended directly.
  EXPECT_EQ(FolderOf("C:\\HRM\\TarnwickUpgrade.exe"), "C:\\HRM\\");
  EXPECT_EQ(MissingSettingsText("C:\\HRM\\TarnwickUpgrade.ini"),
            "配置文件'TarnwickUpgrade.ini没有找到!'");
}

}  // namespace
}  // namespace upgrade_program
