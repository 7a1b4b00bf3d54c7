// The system's reason that platform calls give for a failure, and its words through ErrorText.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <vector>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "platform/console_text.h"
#include "platform/durable_file.h"
#include "platform/error_text.h"
#include "platform/file_attributes.h"
#include "platform/file_ops.h"
#include "platform/output_file.h"
#include "platform/serial_port.h"
#include "platform/served_file.h"
#include "platform/shared_read_file.h"
#include "platform/shell_open.h"
#include "tests/support/case_name.h"
#include "tests/support/scratch_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// A scratch folder holding the files "file.txt" and "other.txt" and a folder "folder".
class Scratch : public test_support::ScratchFolder {
 public:
  // Names such as "absent.txt" in the cases are missing because nothing here creates them. Each
  // test builds its own Scratch, so it starts from these entries.
  Scratch() : ScratchFolder("reason") {
    Write("file.txt", "text");
    Write("other.txt", "other");
    fs::create_directories(root() / "folder");
  }
};

// The reason a failing call gave; a call that succeeded gives none.
using FailingCall = std::function<std::error_code(const Scratch&)>;

// Adapts a call that returns success as a bool and fills an error_code pointer, so that calls of
// different types fit one table. The call is captured by value because the returned function
// outlives this one.
template <typename Call>
FailingCall Reason(Call call) {
  return [call](const Scratch& scratch) {
    std::error_code reason;
    // Success gives an empty code whatever the call left in `reason`, and the test then reports
    // that the call succeeded. The type is spelled out because both returns must agree for the
    // lambda's type to be deduced.
    if (call(scratch, &reason)) return std::error_code();
    return reason;
  };
}

// One row of the tables below: a call that must fail and the reasons accepted for it.
struct ReasonCase {
  const char* name;
  FailingCall call;
  // Any of these: the POSIX and the Windows twins name some failures differently.
  std::vector<std::errc> reasons;
};

// GoogleTest finds this by its name and argument type, and prints the case's name instead of the
// bytes of the struct.
void PrintTo(const ReasonCase& c, std::ostream* out) {
  *out << c.name;
}

// Portable conditions, not system numbers: a code from the system category compares equal when its
// category maps it to the condition, as ENOENT does on POSIX.
constexpr std::errc kMissing = std::errc::no_such_file_or_directory;
constexpr std::errc kExists = std::errc::file_exists;
constexpr std::errc kNoFolder = std::errc::not_a_directory;
// POSIX says a folder is in the way; Windows refuses access to it.
const std::vector<std::errc> kFolderInTheWay = {std::errc::is_a_directory,
                                                std::errc::permission_denied};

class FailureReason : public ::testing::TestWithParam<ReasonCase> {};

// Runs once for each row of both suites below, checking first the code and then its text.
TEST_P(FailureReason, NamesTheSystemsReasonInWords) {
  const Scratch scratch;
  const std::error_code reason = GetParam().call(scratch);
  // Stops the test here, since the checks below mean nothing without a reason.
  ASSERT_TRUE(reason) << "the call succeeded";
  const auto& expected = GetParam().reasons;
  // One match is enough. For a folder in the way, EISDIR matches the first entry of
  // kFolderInTheWay on POSIX, and a refused access matches the second on Windows.
  EXPECT_TRUE(std::any_of(expected.begin(), expected.end(),
                          [&](std::errc e) { return reason == std::make_error_condition(e); }))
      << reason.value() << ": " << ErrorText(reason);
  const std::string text = ErrorText(reason);
  EXPECT_FALSE(text.empty());
  // The text has to fit on one line. Windows ends its own system messages with CR LF, so this
  // fails if ErrorText passes that ending on.
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
}

// Calls that work on names and attributes, without handing back an open file.
INSTANTIATE_TEST_SUITE_P(
    FileOps, FailureReason,
    ::testing::Values(ReasonCase{"RemoveMissingFile",
                                 Reason([](const Scratch& s, std::error_code* r) {
                                   return RemoveFile(s.Path("absent.txt"), r);
                                 }),
                                 {kMissing}},
                      ReasonCase{"RemoveFolder", Reason([](const Scratch& s, std::error_code* r) {
                                   // RemoveFile is for files alone: the folder is empty, yet
                                   // removing it must still be refused.
                                   return RemoveFile(s.Path("folder"), r);
                                 }),
                                 kFolderInTheWay},
                      ReasonCase{"RenameOntoExistingName",
                                 Reason([](const Scratch& s, std::error_code* r) {
                                   // A plain POSIX rename would silently replace other.txt;
                                   // RenameFile must refuse and say that the name is taken.
                                   return RenameFile(s.Path("file.txt"), s.Path("other.txt"), r);
                                 }),
                                 {kExists}},
                      ReasonCase{"RenameMissingFile",
                                 Reason([](const Scratch& s, std::error_code* r) {
                                   return RenameFile(s.Path("absent.txt"), s.Path("new.txt"), r);
                                 }),
                                 {kMissing}},
                      ReasonCase{"CreateFolderWhereAFileIs",
                                 Reason([](const Scratch& s, std::error_code* r) {
                                   // A name held by a file does not count as an existing folder,
                                   // so this must fail rather than report that there was nothing
                                   // to do.
                                   return CreateDirectories(s.Path("file.txt"), r);
                                 }),
                                 {kExists}},
                      ReasonCase{"CreateFolderThroughAFile",
                                 Reason([](const Scratch& s, std::error_code* r) {
                                   // The path runs through file.txt as if it were a folder. POSIX
                                   // names that component as no folder, while Windows may only say
                                   // that the path is not found, so both reasons pass.
                                   return CreateDirectories(
                                       s.Path("file.txt") + kPathSeparator + "sub", r);
                                 }),
                                 {kNoFolder, kMissing}},
                      ReasonCase{"RealPathOfMissingEntry",
                                 Reason([](const Scratch& s, std::error_code* r) {
                                   // has_value() gives the bool that Reason tests, so success
                                   // depends on a result being there and not on its content.
                                   return RealPath(s.Path("absent.txt"), r).has_value();
                                 }),
                                 {kMissing}},
                      ReasonCase{"RealPathThroughAFile",
                                 Reason([](const Scratch& s, std::error_code* r) {
                                   return RealPath(s.Path("file.txt") + kPathSeparator + "x", r)
                                       .has_value();
                                 }),
                                 {kNoFolder, kMissing}},
                      ReasonCase{"AttributesOfMissingFile",
                                 Reason([](const Scratch& s, std::error_code* r) {
                                   // has_value() matters here: attribute bits of 0 would still be
                                   // a successful answer.
                                   return FileAttributeBits(s.Path("absent.txt"), r).has_value();
                                 }),
                                 {kMissing}},
                      ReasonCase{"SetAttributesOfMissingFile",
                                 Reason([](const Scratch& s, std::error_code* r) {
                                   return SetFileAttributeBits(s.Path("absent.txt"),
                                                               kAttributeReadOnly, r);
                                 }),
                                 {kMissing}}),
    test_support::CaseName());

// Calls that open a file or start a program. Comparing the returned pointer with nullptr gives the
// bool for Reason, and an object opened against expectation is destroyed, and so closed, right
// away.
INSTANTIATE_TEST_SUITE_P(
    OpenFiles, FailureReason,
    ::testing::Values(
        ReasonCase{"OutputFileInMissingFolder",
                   Reason([](const Scratch& s, std::error_code* r) {
                     // Create makes a missing file but not a missing folder above it.
                     return OutputFile::Create(s.Path("absent") + kPathSeparator + "out.bin", r) !=
                            nullptr;
                   }),
                   {kMissing}},
        ReasonCase{"OutputFileOverFolder", Reason([](const Scratch& s, std::error_code* r) {
                     // On POSIX the open itself refuses, since a folder cannot be opened for
                     // writing.
                     return OutputFile::Create(s.Path("folder"), r) != nullptr;
                   }),
                   kFolderInTheWay},
        ReasonCase{"OutputFileThroughAFile",
                   Reason([](const Scratch& s, std::error_code* r) {
                     return OutputFile::Create(s.Path("file.txt") + kPathSeparator + "out.bin",
                                               r) != nullptr;
                   }),
                   {kNoFolder, kMissing}},
        ReasonCase{"SharedReadOfMissingFile",
                   Reason([](const Scratch& s, std::error_code* r) {
                     return SharedReadFile::Open(s.Path("absent.txt"), r) != nullptr;
                   }),
                   {kMissing}},
        ReasonCase{"SharedReadOfFolder", Reason([](const Scratch& s, std::error_code* r) {
                     // Unlike the output file, a folder opens for reading on POSIX, so the reason
                     // is the one Open makes itself after looking at the type.
                     return SharedReadFile::Open(s.Path("folder"), r) != nullptr;
                   }),
                   kFolderInTheWay},
        ReasonCase{"ServedMissingFile",
                   Reason([](const Scratch& s, std::error_code* r) {
                     return ServedFile::Open(s.Path("absent.txt"), r) != nullptr;
                   }),
                   {kMissing}},
        ReasonCase{"ServedFolder", Reason([](const Scratch& s, std::error_code* r) {
                     // Covers the type check in ServedFile::Open, which runs after the open has
                     // succeeded.
                     return ServedFile::Open(s.Path("folder"), r) != nullptr;
                   }),
                   kFolderInTheWay},
        ReasonCase{"ShellOpenOfMissingProgram",
                   Reason([](const Scratch& s, std::error_code* r) {
                     // On POSIX the reason is the return value of posix_spawn, not errno, and the
                     // owner window is ignored.
                     return ShellOpen(s.Path("absent.exe"), nullptr, r);
                   }),
                   {kMissing}}),
    test_support::CaseName());

// These functions report failure by throwing, so the reason is read from the exception instead of
// an out parameter.
TEST(FailureReasonOfExceptions, DurableWriteIntoMissingFolder) {
  const Scratch scratch;
  try {
    WriteFileDurably(scratch.Path("absent") + kPathSeparator + "out.bin", "bytes");
    // Reached only when nothing was thrown; without it a write that wrongly succeeded would pass
    // the test.
    FAIL() << "written";
  } catch (const DurableWriteError& e) {
    EXPECT_EQ(e.reason(), kMissing) << e.what();
  }
}

// The whole new content under the target's name, or the target as it was: never a part.
TEST(FailureReasonOfExceptions, ReplaceLeavesTheTargetWholeOrAsItWas) {
  const Scratch scratch;
  ReplaceFileDurably(scratch.Path("file.txt"), "replaced");
  EXPECT_EQ(test_support::ScratchFolder::Read(scratch.Path("file.txt")), "replaced");
  // A successful replacement must leave no neighbour named after the target with ".part" added.
  EXPECT_FALSE(fs::exists(scratch.Path("file.txt.part")));
  try {
    ReplaceFileDurably(scratch.Path("folder"), "bytes");  // a folder cannot be replaced by a file
    FAIL() << "replaced";
  } catch (const DurableWriteError& e) {
    // rfind with position 0 looks only at the start, so this asks whether the message begins with
    // the path and a colon.
    EXPECT_EQ(std::string(e.what()).rfind(scratch.Path("folder") + ": ", 0), 0u) << e.what();
    // Any reason will do here; only its presence is checked.
    EXPECT_TRUE(e.reason()) << e.what();
  }
  // The failed call must leave the folder in place and, as after a success, no ".part" entry
  // beside it.
  EXPECT_TRUE(fs::is_directory(scratch.Path("folder")));
  EXPECT_FALSE(fs::exists(scratch.Path("folder.part")));
}

// Both halves of the error are checked: the fixed text that users see and the system's reason kept
// apart from it.
TEST(FailureReasonOfExceptions, SerialPortThatIsMissing) {
#ifdef _WIN32
  const std::string name = "COM199";
#else
  const Scratch scratch;
  const std::string name = scratch.Path("absent-tty");
#endif
  try {
    SerialPort::Open(name, SerialSettings{});
    FAIL() << "opened";
  } catch (const SerialPortError& e) {
    // The name appears as the caller gave it, without any prefix the system needs to open it.
    EXPECT_EQ(std::string(e.what()), "Cannot open device " + name);
    EXPECT_EQ(e.reason(), kMissing) << ErrorText(e.reason());
  }
}

#ifndef _WIN32
// The plain file opens without trouble; the refusal comes from isatty, whose ENOTTY is the
// condition expected here. This shows that Open keeps that reason through the close that follows.
TEST(FailureReasonOfExceptions, SerialPortThatIsAPlainFile) {
  const Scratch scratch;
  try {
    SerialPort::Open(scratch.Path("file.txt"), SerialSettings{});
    FAIL() << "opened";
  } catch (const SerialPortError& e) {
    EXPECT_EQ(e.reason(), std::errc::inappropriate_io_control_operation) << ErrorText(e.reason());
  }
}

// Root may write into any folder, so the refusal shows only to other users.
TEST(FailureReasonOfFolders, ReadOnlyFolderRefusesNewFiles) {
  // The permission bits do not hold root back, so the calls below would succeed and the test would
  // fail for no fault of theirs.
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  const Scratch scratch;
  const std::string folder = scratch.Path("folder");
  // Takes away only the write bits. The folder can still be searched, so the refusal comes from
  // creating an entry in it and not from walking the path.
  fs::permissions(Utf8Path(folder),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  std::error_code reason;
  EXPECT_FALSE(CreateDirectories(folder + "/sub", &reason));
  EXPECT_EQ(reason, std::errc::permission_denied) << ErrorText(reason);
  EXPECT_EQ(OutputFile::Create(folder + "/out.bin", &reason), nullptr);
  EXPECT_EQ(reason, std::errc::permission_denied) << ErrorText(reason);
}
#endif

// The counterpart of the failures: a caller may pass the same error_code to several calls, and
// those that succeed must not touch it.
TEST(FailureReasonOfSuccess, LeavesTheReasonAlone) {
  const Scratch scratch;
  // A marker these calls have no cause to report. Starting from an empty code would not show
  // whether a success had cleared it.
  std::error_code reason = std::make_error_code(std::errc::interrupted);
  EXPECT_TRUE(CreateDirectories(scratch.Path("new"), &reason));
  // The order matters: the removal below needs the moved.txt that this rename makes.
  EXPECT_TRUE(RenameFile(scratch.Path("file.txt"), scratch.Path("moved.txt"), &reason));
  EXPECT_TRUE(RemoveFile(scratch.Path("moved.txt"), &reason));
  EXPECT_EQ(reason, std::errc::interrupted);
}

}  // namespace
}  // namespace platform
