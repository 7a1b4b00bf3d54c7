// A folder of terminal files behind the cycle's interface: which file answers which open, state
// between opens, bad and clashing files.
#include "sim/terminal/terminal_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "platform/console_text.h"
#include "tests/support/scratch_folder.h"

namespace sim {
namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture for each test, so the scratch folder object is a new one each
// time and files written by one test belong to that test's fixture.
class TerminalFolderTest : public ::testing::Test {
 protected:
  // Binary mode keeps line ends as given, so sizes and contents are exact. An existing file is
  // replaced. The stream is a temporary that closes at the end of the statement, so the file is
  // complete before a terminal folder reads it.
  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(folder_ / platform::Utf8Path(name), std::ios::binary) << text;
  }
  std::string Folder() const { return folder_.string(); }
  std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }

  // A terminal whose single punch's enrolment number names it.
  void WriteTerminal(const std::string& name, const std::string& link, int machine,
                     const std::string& extra = "") const {
    // `link` holds the lines of [link] without the last line end. `extra` lands between the
    // machine line and [punches], so it may add a comment, more [terminal] keys or a whole
    // [failures] section, and must end its own last line.
    Write(name, "[link]\n" + link + "\n[terminal]\nmachine = " + std::to_string(machine) + "\n" +
                    extra + "[punches]\n" + name + " 2012-06-05 07:58:13\n");
  }

  test_support::ScratchFolder scratch_{"terminal-folder-test"};
  // A reference into scratch_, which must stay declared above it: members are initialised in order
  // of declaration.
  const fs::path& folder_ = scratch_.root();
};

using attendance::LinkKind;
using attendance::TerminalLink;

// Machine 5 is what the network files in the download test carry, and Download passes it on to the
// calls after the open. The open itself goes by address and port, as the clash test shows with
// files of machines 1 and 2.
TerminalLink Network(const std::string& address, std::int32_t port) {
  return {LinkKind::kNetwork, 5, address, port};
}
// The parameters are port, then machine, while the link has the machine before the port. Several
// terminals can share one serial port, so both numbers are needed to pick a file.
TerminalLink Serial(std::int32_t port, std::int32_t machine) {
  return {LinkKind::kSerial, machine, "", port};
}
TerminalLink Usb(std::int32_t machine) {
  return {LinkKind::kUsb, machine, "", 0};
}

// The enrolment numbers a whole download delivers, in the cycle's order; empty when the open
// answers false.
std::vector<std::string> Download(attendance::AttendanceTerminal& terminal,
                                  const TerminalLink& link) {
  std::vector<std::string> numbers;
  if (!terminal.Open(link)) return numbers;
  const std::int32_t machine = link.machine_number;
  terminal.SetEnabled(machine, false);
  // No count is treated like a count of 0: the load is skipped and the result is empty.
  const std::int32_t count = terminal.RecordCount(machine).value_or(0);
  if (count > 0 && terminal.LoadRecords(machine)) {
    while (const auto record = terminal.NextRecord(machine))
      numbers.push_back(record->enrolment_number);
  }
  // The log is cleared only when as many records came as were reported. With a reported count of 2
  // and one punch delivered, 1 is not 2 and the records stay for the next download.
  if (static_cast<std::int32_t>(numbers.size()) == count) terminal.ClearRecords(machine);
  terminal.FinishDownload(machine);
  terminal.SetEnabled(machine, true);
  terminal.Close();
  return numbers;
}

TEST_F(TerminalFolderTest, EachOpenReachesTheFileThatAnswersIt) {
  WriteTerminal("net1.ini", "type = TCP/IP\naddress = 192.168.1.201\nport = 4370", 5);
  WriteTerminal("net2.ini", "type = TCP/IP\naddress = 192.168.1.202\nport = 4370", 5);
  WriteTerminal("net3.ini", "type = TCP/IP\naddress = 192.168.1.201\nport = 4371", 5);
  // Not COM1.ini: Windows takes COMn with any extension for the serial device.
  WriteTerminal("bus-a.ini", "type = RS232/RS485\nport = 1", 1);
  WriteTerminal("bus-b.ini", "type = RS232/RS485\nport = 1", 2);
  WriteTerminal("slow.ini", "type = RS232/RS485\nport = 2\nbaud = 9600", 1);
  WriteTerminal("USB3.INI", "type = USB", 3);
  WriteTerminal("refusing.ini", "type = USB", 4, "[failures]\nlink = refused\n");
  // Neither this file nor the directory with the .ini name below may be read as a terminal. If
  // either were, every open would fail with an error, as one bad file is enough for that.
  Write("notes.txt", "not a terminal");
  fs::create_directories(folder_ / "old.ini");

  using V = std::vector<std::string>;
  const struct {
    const char* what;
    TerminalLink link;
    V numbers;
  } cases[] = {
      {"network", Network("192.168.1.201", 4370), V{"net1.ini"}},
      {"network, other address", Network("192.168.1.202", 4370), V{"net2.ini"}},
      {"network, other port", Network("192.168.1.201", 4371), V{"net3.ini"}},
      {"network, nobody there", Network("192.168.1.9", 4370), V{}},
      {"serial bus, machine 1", Serial(1, 1), V{"bus-a.ini"}},
      {"serial bus, machine 2", Serial(1, 2), V{"bus-b.ini"}},
      {"serial bus, machine 3", Serial(1, 3), V{}},
      {"serial, terminal at another rate", Serial(2, 1), V{}},
      {"usb", Usb(3), V{"USB3.INI"}},
      {"usb, refusing", Usb(4), V{}},
      {"usb, machine of a network terminal", Usb(5), V{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts with a new object because a download clears the punches, and that clearing
    // is remembered by the object that did it.
    TerminalFolder terminals(Folder());
    EXPECT_EQ(Download(terminals, c.link), c.numbers);
  }
  // Whoever makes the SDK's calls itself reaches it at its rate.
  TerminalFolder terminals(Folder());
  // Find matches the port and machine without regard to the rate, so it returns the terminal for
  // which Open just answered false. The rate is first tested in OpenLink, where 9600 agrees with
  // the file.
  sim::SimulatedDevice* slow = terminals.Find(Serial(2, 1));
  ASSERT_NE(slow, nullptr);
  EXPECT_TRUE(slow->OpenLink(Serial(2, 1), 9600));
  EXPECT_EQ(slow->NextPunch(1, sim::EnrolmentMode::kText), std::nullopt);  // not loaded
  EXPECT_EQ(terminals.Find(Serial(2, 2)), nullptr);
}

// The steps depend on each other: the first download clears the log, the second finds it empty,
// and the edited file brings the punch back. The added comment line changes the file without
// changing the terminal it describes.
TEST_F(TerminalFolderTest, ClearLastsWhileTheFileIsUnchangedAndAChangedFileStartsAnew) {
  WriteTerminal("t.ini", "type = USB", 3);
  TerminalFolder terminals(Folder());
  EXPECT_EQ(Download(terminals, Usb(3)), std::vector<std::string>{"t.ini"});
  EXPECT_TRUE(Download(terminals, Usb(3)).empty());
  EXPECT_TRUE(terminals.Open(Usb(3)));  // cleared, yet still there
  terminals.Close();
  WriteTerminal("t.ini", "type = USB", 3, "; edited\n");
  EXPECT_EQ(Download(terminals, Usb(3)), std::vector<std::string>{"t.ini"});
  // A second object plays the same files afresh.
  WriteTerminal("t.ini", "type = USB", 3);
  // The memory of a clear lives in the object and not in the file, so a new object delivers the
  // punch again.
  TerminalFolder again(Folder());
  EXPECT_EQ(Download(again, Usb(3)), std::vector<std::string>{"t.ini"});
}

TEST_F(TerminalFolderTest, FolderAndFileNamesAreUtf8) {
  // The name goes through Utf8Path because on Windows a path made from a plain char string is read
  // in the system's code page. The directory has to exist first, since opening a file for writing
  // creates no directories.
  fs::create_directories(folder_ / platform::Utf8Path("终端"));
  WriteTerminal("终端/考勤.ini", "type = USB", 3);
  TerminalFolder terminals(Folder() + "/终端");
  EXPECT_EQ(Download(terminals, Usb(3)), std::vector<std::string>{"终端/考勤.ini"});
  // The bad file appears after the object has already served a download. The next open must notice
  // it and throw, although 考勤.ini still answers the link.
  Write("终端/坏.ini", "[link]\ntype = GPRS\n");
  try {
    terminals.Open(Usb(3));
    ADD_FAILURE() << "accepted";
  } catch (const attendance::TerminalCallError& e) {
    EXPECT_THAT(e.what(), ::testing::EndsWith("坏.ini:2: type must be RS232/RS485, TCP/IP or "
                                              "USB, not 'GPRS'"));
  }
}

TEST_F(TerminalFolderTest, ReportedCountAndFailuresOfTheFileApply) {
  WriteTerminal("t.ini", "type = USB", 3,
                "[failures]\nreported_count = 2\nfail = LoadAttendanceLog 2\n");
  TerminalFolder terminals(Folder());
  // One punch against a reported 2 means no clear. This download makes the first load call, the
  // next one makes the second, which fails, and the last makes the third. Occurrences are
  // therefore counted across opens.
  EXPECT_EQ(Download(terminals, Usb(3)), std::vector<std::string>{"t.ini"});
  EXPECT_THROW(Download(terminals, Usb(3)), attendance::TerminalCallError);
  // The exception left Download before its own Close, so the link is closed here.
  terminals.Close();
  EXPECT_EQ(Download(terminals, Usb(3)), std::vector<std::string>{"t.ini"});
}

TEST_F(TerminalFolderTest, NoCallAnswersWithoutALink) {
  WriteTerminal("t.ini", "type = USB", 3);
  TerminalFolder terminals(Folder());
  EXPECT_EQ(terminals.RecordCount(3), std::nullopt);
  // An open that finds no file must leave nothing linked, so the load and the close after it both
  // answer false.
  EXPECT_FALSE(terminals.Open(Usb(9)));
  EXPECT_FALSE(terminals.LoadRecords(3));
  EXPECT_FALSE(terminals.Close());
}

TEST_F(TerminalFolderTest, BadFilesAndClashesMakeTheOpenFailWithTheirError) {
  // Runs one open on a new object and gives the error text, or "no error". A plain false answer
  // also counts as "no error", which is how the USB open that no file answers is told apart from a
  // failing one.
  const auto open_error = [&](const std::function<bool(TerminalFolder&)>& open) {
    TerminalFolder terminals(Folder());
    try {
      open(terminals);
    } catch (const attendance::TerminalCallError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  const auto usb3 = [](TerminalFolder& t) { return t.Open(Usb(3)); };

  WriteTerminal("a.ini", "type = TCP/IP\naddress = h\nport = 1", 1);
  WriteTerminal("b.ini", "type = TCP/IP\naddress = h\nport = 1", 2);
  EXPECT_EQ(open_error([](TerminalFolder& t) { return t.Open(Network("h", 1)); }),
            PathOf("a.ini") + " and " + PathOf("b.ini") + " both answer TCP/IP h port 1");
  EXPECT_EQ(open_error(usb3), "no error");  // the clash is only about TCP/IP h port 1

  Write("bad.ini", "[link]\ntype = GPRS\n");
  // A file that cannot be parsed fails every open, even for a link that other files would decide,
  // because what it would have answered is unknown.
  EXPECT_EQ(open_error(usb3),
            PathOf("bad.ini") + ":2: type must be RS232/RS485, TCP/IP or USB, not 'GPRS'");
  fs::remove(folder_ / "bad.ini");

  fs::remove_all(folder_);
  // Only the start is compared, since the rest of the message is not fixed by this test.
  EXPECT_THAT(open_error(usb3), ::testing::StartsWith(Folder() + ": cannot be read: "));
}

TEST_F(TerminalFolderTest, ReadingAFileRefusesMissingAndOversizedFiles) {
  EXPECT_THROW(ReadTerminalFileText(PathOf("missing.ini")), TerminalFileError);
  // The limit itself is still allowed. The same file one byte longer is refused, which pins the
  // comparison to "larger than".
  Write("big.ini", std::string(kMaxTerminalFileSize, ';'));
  EXPECT_EQ(ReadTerminalFileText(PathOf("big.ini")).size(), kMaxTerminalFileSize);
  Write("big.ini", std::string(kMaxTerminalFileSize + 1, ';'));
  try {
    ReadTerminalFileText(PathOf("big.ini"));
    ADD_FAILURE() << "accepted";
  } catch (const TerminalFileError& e) {
    EXPECT_EQ(std::string(e.what()), PathOf("big.ini") + ": larger than 16 MiB");
  }
}

}  // namespace
}  // namespace sim
