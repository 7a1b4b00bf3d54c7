// ComTerminal through the real COM path: TerminalSdkSubstitute.dll registered with regsvr32 under
// the SDK's class id plays a folder of terminal files; downloads match the in-process folder.
#include "attendance/terminal/win32/com_terminal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "attendance/terminal/tests/download_calls.h"
#include "attendance/terminal/win32/bstr_text.h"
#include "attendance/terminal/win32/terminal_sdk.h"
#include "platform/com_apartment.h"
#include "platform/console_text.h"
#include "platform/program_file.h"
#include "platform/unicode.h"
#include "sim/terminal/simulated_terminal.h"
#include "sim/terminal/terminal_folder.h"
#include "tests/support/child_process.h"

namespace attendance {
namespace {

namespace fs = std::filesystem;

// regsvr32 on the substitute beside this program; true when it succeeded.
bool RunRegsvr32(bool install) {
  // The /s switch keeps regsvr32 from showing its message boxes, which would hold an unattended
  // run until someone closed them.
  std::vector<std::string> argv = {"regsvr32.exe", "/s"};
  // With /u the same command takes the registration out again, so one function serves both SetUp
  // and TearDown.
  if (!install) argv.push_back("/u");
  argv.push_back(platform::ProgramFolder() + "TerminalSdkSubstitute.dll");
  const test_support::RunResult run = test_support::RunToEnd(argv);
  // A run that was stopped has no status, and an empty status does not equal 0. Such a run
  // therefore records a failure here and also returns false below.
  if (!run.status) ADD_FAILURE() << "regsvr32 did not end within its limit";
  return run.status == 0;
}

// One record as a download reads it, in either mode.
struct Record {
  std::string enrolment;  // the text, or the integer in decimal
  PunchTime time;

  bool operator==(const Record&) const = default;
};

// What one download yielded, compared as a whole. The defaults describe a download that did not
// connect, so Download{} serves as that expectation; count -1 means no answer, unlike 0 for an
// empty terminal.
struct Download {
  bool connected = false;
  std::int32_t count = -1;
  bool loaded = false;  // the records come by the call of the terminal's reading mode
  std::vector<Record> records;
  bool cleared = false;

  bool operator==(const Download&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Download. Without it a failed comparison would print raw bytes.
void PrintTo(const Download& d, std::ostream* out) {
  *out << "connected " << d.connected << " count " << d.count << " loaded " << d.loaded
       << " cleared " << d.cleared << " records [";
  for (const Record& r : d.records)
    *out << " '" << r.enrolment << "' " << r.time.year << "-" << r.time.month << "-" << r.time.day
         << " " << r.time.hour << ":" << r.time.minute << ":" << r.time.second << ";";
  *out << " ]";
}

// The terminal operations of one download in the cycle's order.
Download RunDownload(AttendanceTerminal& terminal, const TerminalLink& link) {
  Download d;
  const std::int32_t machine = link.machine_number;
  d.connected = terminal.Open(link);
  // After a refused open no further operation is called, not even Close. The call log of a refused
  // link therefore holds the open alone.
  if (!d.connected) return d;
  terminal.SetEnabled(machine, false);
  // No answer becomes -1. That stops the load, and also the clear, because zero records read do
  // not equal -1.
  d.count = terminal.RecordCount(machine).value_or(-1);
  // An empty terminal is not asked to load, so its expected result has loaded false although
  // nothing failed.
  d.loaded = d.count > 0 && terminal.LoadRecords(machine);
  if (d.loaded) {
    while (const auto record = terminal.NextRecord(machine))
      d.records.push_back({record->enrolment_number, record->time});
  }
  // Clears when as many records were read as the terminal reported. Two read of 3 reported leaves
  // them in place, a refused load gives 0 against 1 and leaves them too, while an empty terminal
  // gives 0 against 0 and is cleared.
  d.cleared =
      static_cast<std::int32_t>(d.records.size()) == d.count && terminal.ClearRecords(machine);
  // These three calls follow whether or not records were loaded or cleared. They re-enable the
  // terminal and drop the link, so the same object can open it again for the second download.
  terminal.FinishDownload(machine);
  terminal.SetEnabled(machine, true);
  terminal.Close();
  return d;
}

TerminalLink Usb(std::int32_t machine) {
  return {LinkKind::kUsb, machine, "", 0};
}
TerminalLink Network(std::int32_t machine, const std::string& address) {
  return {LinkKind::kNetwork, machine, address, 4370};
}
TerminalLink Serial(std::int32_t machine, std::int32_t port) {
  return {LinkKind::kSerial, machine, "", port};
}

// Calls the substitute's method at the operation's slot directly, as the SDK's caller would.
template <TerminalCall call, typename... Arguments>
HRESULT CallSlot(IUnknown* sdk, Arguments... arguments) {
  // A COM interface pointer points at an object whose first field is the address of its method
  // table, hence the cast to a pointer to a pointer and the single dereference.
  const SdkTableEntry* table = *reinterpret_cast<const SdkTableEntry* const*>(sdk);
  // The table entry is cast back to the method's own type before the call. The interface pointer
  // goes first, and the caller's last argument must be the VARIANT_BOOL pointer for the answer.
  return reinterpret_cast<SdkMethodOf<call>>(table[TerminalCallInfoOf(call).slot])(sdk,
                                                                                   arguments...);
}

// A folder of terminal files below a name with Chinese characters, named to the substitute by
// HRM_TERMINAL_FOLDER, inside a COM apartment.
class ComTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random number goes into the parent's name, which keeps runs apart. The Chinese name
    // below it makes the path pass through the UTF-16 and UTF-8 conversions.
    folder_ = fs::temp_directory_path() /
              ("com-terminal-test-" + std::to_string(std::random_device{}())) /
              platform::Utf8Path("考勤终端");
    fs::create_directories(folder_);
    // Set before a test creates the control, which cannot be created without this variable. The
    // wide call carries the Chinese name whatever the system code page is.
    SetEnvironmentVariableW(L"HRM_TERMINAL_FOLDER", folder_.wstring().c_str());
    // A fatal failure here makes GoogleTest skip the test body, but TearDown still runs and
    // removes the folder.
    ASSERT_TRUE(apartment_.Usable());
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"HRM_TERMINAL_FOLDER", nullptr);
    // The parent goes, not just folder_, so that files placed beside the terminal folder, such as
    // the SDK call log, are removed as well.
    fs::remove_all(folder_.parent_path());
  }

  void Write(const std::string& name, const std::string& text) const {
    // Binary mode keeps the line ends as written. The stream is a temporary, so the file is closed
    // and complete at the end of the statement; writing an existing name replaces its content.
    std::ofstream(folder_ / platform::Utf8Path(name), std::ios::binary) << text;
  }
  std::string Folder() const { return platform::Utf16ToUtf8(folder_.u16string()); }

  fs::path folder_;
  // As a fixture member the apartment outlives the terminals declared inside test bodies, so they
  // release their control while COM is still usable on this thread.
  platform::ComApartment apartment_;
};

// Registered for the whole of a test, unregistered at its end.
class RegisteredComTerminalTest : public ComTerminalTest {
 protected:
  void SetUp() override {
    ComTerminalTest::SetUp();
    ASSERT_TRUE(RunRegsvr32(true));
  }
  void TearDown() override {
    // EXPECT rather than ASSERT: when unregistering fails, the base TearDown below must still
    // clear the variable and delete the folder.
    EXPECT_TRUE(RunRegsvr32(false));
    ComTerminalTest::TearDown();
  }
};

TEST_F(RegisteredComTerminalTest, DownloadsMatchTheInProcessTerminalFolder) {
  // Covers text that a number could not carry: a blank, Chinese characters, a leading space with a
  // trailing tab, and 13 digits. The last punch has an impossible date and time, which must arrive
  // unchanged.
  Write("text.ini",
        "[link]\ntype = TCP/IP\naddress = 192.168.1.201\nport = 4370\n"
        "[terminal]\nmachine = 5\nenrolment = text\n[punches]\n"
        "10025 2012-06-05 07:58:13\n"
        "\"\" 2012-06-05 08:00:00\n"
        "张三 2012-06-05 08:01:02\n"
        "\" 42\\t\" 2012-06-05 08:02:03\n"
        "1234567890123 2012-13-32 25:61:62\n");
  // 2147483647 is the largest value of a 32-bit LONG, the upper end of what a number enrolment can
  // return.
  Write("number.ini",
        "[link]\ntype = RS232/RS485\nport = 1\n"
        "[terminal]\nmachine = 2\nenrolment = number\n[punches]\n"
        "10025 2012-06-05 07:58:13\n"
        "2147483647 2099-12-31 23:59:59\n");
  // This terminal listens at 9600 while the binding opens serial links at 115200, so Serial(2, 2)
  // must not connect even though port and machine number match.
  Write("slow.ini",
        "[link]\ntype = RS232/RS485\nport = 2\nbaud = 9600\n"
        "[terminal]\nmachine = 2\n[punches]\n1 2012-06-05 07:00:00\n");
  Write("考勤机.ini",
        "[link]\ntype = TCP/IP\naddress = 考勤机.本地\nport = 4370\n"
        "[terminal]\nmachine = 7\n[punches]\n王五 2012-06-05 09:00:00\n");
  // The terminal reports 3 records but holds 2, the mismatch that must keep a download from
  // clearing it.
  Write("short.ini",
        "[link]\ntype = USB\n[terminal]\nmachine = 3\n[failures]\nreported_count = 3\n"
        "[punches]\n1 2012-06-05 07:00:00\n2 2012-06-05 07:00:01\n");
  Write("empty.ini", "[link]\ntype = USB\n[terminal]\nmachine = 8\n");
  Write("refused.ini", "[link]\ntype = USB\n[terminal]\nmachine = 4\n[failures]\nlink = refused\n");
  Write("noload.ini",
        "[link]\ntype = USB\n[terminal]\nmachine = 6\n[failures]\nload = refused\n"
        "[punches]\n1 2012-06-05 07:00:00\n");

  // The fields are connected, count, loaded, records and cleared. The records must come in the
  // order of the file, since vectors compare element by element.
  const Download text_download{true,
                               5,
                               true,
                               {{"10025", {2012, 6, 5, 7, 58, 13}},
                                {"", {2012, 6, 5, 8, 0, 0}},
                                {"张三", {2012, 6, 5, 8, 1, 2}},
                                {" 42\t", {2012, 6, 5, 8, 2, 3}},
                                {"1234567890123", {2012, 13, 32, 25, 61, 62}}},
                               true};
  const Download number_download{
      true,
      2,
      true,
      {{"10025", {2012, 6, 5, 7, 58, 13}}, {"2147483647", {2099, 12, 31, 23, 59, 59}}},
      true};
  // Expected for both downloads of this terminal: as the first one clears nothing, the second
  // reads the same two records again.
  const Download short_download{
      true, 3, true, {{"1", {2012, 6, 5, 7, 0, 0}}, {"2", {2012, 6, 5, 7, 0, 1}}}, false};
  // What a terminal gives once emptied: 0 reported, nothing loaded, and cleared true because 0
  // read equals 0 reported.
  const Download cleared{true, 0, false, {}, true};
  const Download not_connected{};
  // One record is reported but none is read, so the counts differ and the record stays for the
  // next attempt.
  const Download load_refused{true, 1, false, {}, false};

  const struct {
    const char* what;
    TerminalLink link;
    Download first, second;
  } cases[] = {
      {"text enrolment, blank and Chinese numbers, dates as delivered", Network(5, "192.168.1.201"),
       text_download, cleared},
      {"number enrolment over a serial link", Serial(2, 1), number_download, cleared},
      {"network address in Chinese",
       Network(7, "考勤机.本地"),
       {true, 1, true, {{"王五", {2012, 6, 5, 9, 0, 0}}}, true},
       cleared},
      {"fewer records than reported: not cleared", Usb(3), short_download, short_download},
      {"an empty terminal", Usb(8), cleared, cleared},
      {"load refused", Usb(6), load_refused, load_refused},
      {"link refused", Usb(4), not_connected, not_connected},
      {"nobody at the address", Network(5, "192.168.1.9"), not_connected, not_connected},
      {"serial terminal at another rate", Serial(2, 2), not_connected, not_connected},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new control for each case, used for both downloads, so the second also shows that the
    // object works again after Close.
    ComTerminal through_com;
    ASSERT_TRUE(through_com.Available()) << std::hex << through_com.CreationResult();
    sim::TerminalFolder in_process(Folder());
    EXPECT_EQ(RunDownload(through_com, c.link), c.first);
    EXPECT_EQ(RunDownload(through_com, c.link), c.second);
    // The in-process folder is expected to start with its records again although the COM run has
    // just cleared them: clearing changes the state of the running terminal, not the files both
    // sides read.
    EXPECT_EQ(RunDownload(in_process, c.link), c.first);
    EXPECT_EQ(RunDownload(in_process, c.link), c.second);
  }
}

// What the SDK itself received, as its substitute recorded the calls at its table: the download's
// documented sequence, in order and with its arguments, for each way a download goes.
TEST_F(RegisteredComTerminalTest, SdkReceivesTheDocumentedSequenceInOrder) {
  Write("text.ini",
        "[link]\ntype = TCP/IP\naddress = 192.168.1.201\nport = 4370\n"
        "[terminal]\nmachine = 5\nenrolment = text\n[punches]\n"
        "10025 2012-06-05 07:58:13\n张三 2012-06-05 08:01:02\n");
  Write("number.ini",
        "[link]\ntype = RS232/RS485\nport = 1\n"
        "[terminal]\nmachine = 2\nenrolment = number\n[punches]\n10025 2012-06-05 07:58:13\n");
  Write("short.ini",
        "[link]\ntype = USB\n[terminal]\nmachine = 3\n[failures]\nreported_count = 3\n"
        "[punches]\n1 2012-06-05 07:00:00\n2 2012-06-05 07:00:01\n");
  Write("empty.ini", "[link]\ntype = USB\n[terminal]\nmachine = 8\n");
  Write("refused.ini", "[link]\ntype = USB\n[terminal]\nmachine = 4\n[failures]\nlink = refused\n");
  using testing::DownloadCalls;
  using testing::Reads;
  // Each list is the whole expected log, so an extra, missing or reordered call fails the case.
  // The last argument of DownloadCalls says whether a clear belongs in it, which is false for 2
  // records read of 3 reported.
  const struct {
    const char* what;
    TerminalLink link;
    std::vector<std::string> received;
  } cases[] = {
      {"text enrolment over the network, cleared", Network(5, "192.168.1.201"),
       DownloadCalls("OpenNetworkLink(\"192.168.1.201\", 4370)", 5, Reads(5, "NextRecordText", 2),
                     true)},
      {"number enrolment over a serial link, cleared", Serial(2, 1),
       DownloadCalls("OpenSerialLink(1, 2, 115200)", 2, Reads(2, "NextRecordNumber", 1), true)},
      {"fewer records than reported: not cleared", Usb(3),
       DownloadCalls("OpenUsbLink(3)", 3, Reads(3, "NextRecordText", 2), false)},
      {"an empty terminal: nothing loaded, cleared", Usb(8),
       DownloadCalls("OpenUsbLink(8)", 8, {}, true)},
      {"link refused: the open alone", Usb(4), {"OpenUsbLink(4)"}},
  };
  // Kept beside the terminal folder rather than in it, so the log does not lie among the terminal
  // files.
  const fs::path log = folder_.parent_path() / "sdk-calls.log";
  SetEnvironmentVariableW(L"HRM_SDK_CALL_LOG", log.wstring().c_str());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case must start without a log, or the calls of the case before would be compared too.
    // Removing a file that does not exist is no error, which the first case relies on.
    fs::remove(log);
    {
      // The inner block destroys the terminal, and so releases its control, before the log is
      // read.
      ComTerminal terminal;
      ASSERT_TRUE(terminal.Available()) << std::hex << terminal.CreationResult();
      RunDownload(terminal, c.link);
    }
    std::ifstream in(log, std::ios::binary);
    std::vector<std::string> received;
    for (std::string line; std::getline(in, line);) received.push_back(line);
    EXPECT_EQ(received, c.received);
  }
  // The variable belongs to the whole process, so it is cleared to keep later tests from logging
  // to a deleted folder.
  SetEnvironmentVariableW(L"HRM_SDK_CALL_LOG", nullptr);
}

TEST_F(RegisteredComTerminalTest, BlankNumbersArriveBlankAndNothingAnswersWithoutALink) {
  Write("t.ini",
        "[link]\ntype = USB\n[terminal]\nmachine = 3\n[punches]\n"
        "\"\" 2012-06-05 07:00:00\n");
  ComTerminal terminal;
  EXPECT_EQ(ControlMissingReport(terminal), std::nullopt);
  EXPECT_EQ(terminal.RecordCount(3), std::nullopt);  // no link yet
  ASSERT_TRUE(terminal.Open(Usb(3)));
  ASSERT_TRUE(terminal.LoadRecords(3));
  // A blank enrolment is still a record. The end of the records is nullopt, as the next line
  // shows, so a caller must test the optional and not the text.
  EXPECT_EQ(terminal.NextRecord(3), (PunchRecord{"", {2012, 6, 5, 7, 0, 0}}));
  EXPECT_EQ(terminal.NextRecord(3), std::nullopt);
  EXPECT_TRUE(terminal.Close());
  // The second Close finds no link and answers false; it does not throw.
  EXPECT_FALSE(terminal.Close());
}

// The substitute as the SDK's callers see it: outputs go in and come back whatever the answer.
TEST_F(RegisteredComTerminalTest, OutputsGoInAndComeBackWhateverTheAnswer) {
  Write("t.ini",
        "[link]\ntype = USB\n[terminal]\nmachine = 3\n[punches]\n"
        "\"\" 2012-06-05 07:00:00\n");
  // The raw interface is this test's own to release, which its last line does.
  const TerminalControlCreation creation = CreateTerminalControl();
  ASSERT_EQ(creation.result, S_OK);
  IUnknown* sdk = creation.sdk;
  // Starts as true so that the VARIANT_FALSE expected below must have been written by the control.
  // In the same way count starts at -1 to show that a false answer leaves it alone.
  VARIANT_BOOL answer = VARIANT_TRUE;
  LONG count = -1;
  // The HRESULT is S_OK although the answer is false: the first says the call itself worked, the
  // second whether the operation did.
  EXPECT_EQ(CallSlot<TerminalCall::kReadStatus>(sdk, LONG{3}, LONG{kRecordCountStatusItem}, &count,
                                                &answer),
            S_OK);
  EXPECT_EQ(answer, VARIANT_FALSE);  // no link yet
  EXPECT_EQ(count, -1);
  ASSERT_EQ(CallSlot<TerminalCall::kOpenUsbLink>(sdk, LONG{3}, &answer), S_OK);
  ASSERT_EQ(answer, VARIANT_TRUE);
  EXPECT_EQ(CallSlot<TerminalCall::kReadStatus>(sdk, LONG{3}, LONG{7}, &count, &answer), S_OK);
  EXPECT_EQ(answer, VARIANT_FALSE);  // another status item
  EXPECT_EQ(count, -1);
  ASSERT_EQ(CallSlot<TerminalCall::kLoadAttendanceLog>(sdk, LONG{3}, &answer), S_OK);
  ASSERT_EQ(answer, VARIANT_TRUE);
  BSTR number = nullptr;
  // The starting values tell the outputs apart afterwards: the two extras must be overwritten, -5
  // and -6 becoming 0, while the in/out value must come back as the 77 it went in as.
  LONG extra1 = -5, extra2 = -6, inout = 77, y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  ASSERT_EQ(CallSlot<TerminalCall::kNextRecordText>(sdk, LONG{3}, &number, &extra1, &extra2, &y,
                                                    &mo, &d, &h, &mi, &s, &inout, &answer),
            S_OK);
  ASSERT_EQ(answer, VARIANT_TRUE);
  EXPECT_EQ(Utf8FromBstr(number), "");  // a blank number arrives blank
  SysFreeString(number);
  EXPECT_EQ(std::vector<LONG>({extra1, extra2, inout, y, mo, d, h, mi, s}),
            std::vector<LONG>({0, 0, 77, 2012, 6, 5, 7, 0, 0}));
  // An [out] parameter is overwritten without being freed, so a string passed in would be lost.
  // The second pointer keeps it, and SysFreeString below frees it through that pointer.
  number = SysAllocString(L"kept");
  BSTR before = number;
  ASSERT_EQ(CallSlot<TerminalCall::kNextRecordText>(sdk, LONG{3}, &number, &extra1, &extra2, &y,
                                                    &mo, &d, &h, &mi, &s, &inout, &answer),
            S_OK);
  EXPECT_EQ(answer, VARIANT_FALSE);
  EXPECT_EQ(number, nullptr);  // an [out] string: not read, left empty
  SysFreeString(before);
  EXPECT_EQ(CallSlot<TerminalCall::kCloseLink>(sdk, &answer), S_OK);
  EXPECT_EQ(answer, VARIANT_TRUE);
  EXPECT_EQ(CallSlot<TerminalCall::kCloseLink>(sdk, &answer), S_OK);
  EXPECT_EQ(answer, VARIANT_FALSE);
  sdk->Release();
}

TEST_F(RegisteredComTerminalTest, FailedCallsThrowWithTheirNameHresultAndText) {
  // The failure entry makes the second NextRecordText call fail, so the first record still arrives
  // and the error comes in the middle of a download.
  Write("t.ini",
        "[link]\ntype = USB\n[terminal]\nmachine = 3\n[failures]\n"
        "fail = NextRecordText 2\n[punches]\n1 2012-06-05 07:00:00\n"
        "2 2012-06-05 07:00:01\n");
  ComTerminal terminal;
  ASSERT_TRUE(terminal.Open(Usb(3)));
  ASSERT_TRUE(terminal.LoadRecords(3));
  EXPECT_TRUE(terminal.NextRecord(3));
  try {
    terminal.NextRecord(3);
    ADD_FAILURE() << "no error";
  } catch (const TerminalCallError& e) {
    // The part up to the HRESULT names the operation and the code, here E_FAIL; the part after the
    // colon is the control's own error text.
    EXPECT_STREQ(e.what(),
                 "the terminal call NextRecordText failed with HRESULT 0x80004005: the terminal "
                 "call NextRecordText failed");
  }
  // The control goes on: the cycle's recovery closes the link and the next download works.
  EXPECT_TRUE(terminal.Close());
  EXPECT_TRUE(terminal.Open(Usb(3)));
  EXPECT_TRUE(terminal.Close());

  // A failed post-connect call fails the open and leaves no link behind.
  Write("t.ini",
        "[link]\ntype = USB\n[terminal]\nmachine = 3\n[failures]\nfail = PostConnectCall\n");
  try {
    // The same control meets the rewritten file at this open, so the change takes effect without
    // creating it again.
    terminal.Open(Usb(3));
    ADD_FAILURE() << "no error";
  } catch (const TerminalCallError& e) {
    EXPECT_THAT(e.what(), ::testing::StartsWith("the terminal call PostConnectCall failed with "));
  }
  // No count and a false Close both show that the link opened before the failed post-connect call
  // is gone.
  EXPECT_EQ(terminal.RecordCount(3), std::nullopt);
  EXPECT_FALSE(terminal.Close());

  // A bad file, its Chinese name carried through the control's UTF-16 error text.
  Write("坏.ini", "[link]\ntype = GPRS\n");
  try {
    // One bad file fails the open even though t.ini still describes USB terminal 3. The error
    // names OpenUsbLink, so it comes before the post-connect call that t.ini makes fail.
    terminal.Open(Usb(3));
    ADD_FAILURE() << "no error";
  } catch (const TerminalCallError& e) {
    EXPECT_THAT(e.what(), ::testing::StartsWith("the terminal call OpenUsbLink failed with "
                                                "HRESULT 0x80004005: "));
    // Only the end is compared because the path before it contains the random folder name. The 2
    // is the line of the type entry, just below [link].
    EXPECT_THAT(e.what(), ::testing::EndsWith("坏.ini:2: type must be RS232/RS485, TCP/IP or USB, "
                                              "not 'GPRS'"));
  }
}

TEST_F(RegisteredComTerminalTest, UnusedSlotsAnswerNotImplemented) {
  IUnknown* sdk = nullptr;
  ASSERT_EQ(CoCreateInstance(kTerminalSdkClassId, nullptr, CLSCTX_INPROC_SERVER,
                             kTerminalSdkInterfaceId, reinterpret_cast<void**>(&sdk)),
            S_OK);
  IDispatch* dispatch = nullptr;
  // A successful QueryInterface adds a reference, which the Release below gives back; the count
  // checked at the end depends on it.
  ASSERT_EQ(sdk->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)), S_OK);
  UINT type_infos = 0;
  EXPECT_EQ(dispatch->GetTypeInfoCount(&type_infos), E_NOTIMPL);
  dispatch->Release();

  const SdkTableEntry* table = *reinterpret_cast<const SdkTableEntry* const*>(sdk);
  // Starts after the seven methods of IUnknown and IDispatch and runs to the highest slot the
  // binding uses, passing over the slots that have an operation.
  for (std::size_t slot = 7; slot < kTerminalSdkTableSize; ++slot) {
    const bool used = std::any_of(kTerminalCalls.begin(), kTerminalCalls.end(),
                                  [&](const auto& info) { return info.slot == int(slot); });
    if (used) continue;
    // Unused slots are called with the interface pointer alone. Under 32-bit stdcall the callee
    // removes its own arguments, so this type must match how the substitute declares them.
    const auto method = reinterpret_cast<HRESULT(STDMETHODCALLTYPE*)(void*)>(table[slot]);
    EXPECT_EQ(method(sdk), E_NOTIMPL) << "slot " << slot;
  }
  // Release returns the remaining count, so 0 shows that this was the last reference and none of
  // the calls above kept one.
  EXPECT_EQ(sdk->Release(), 0u);
}

TEST_F(RegisteredComTerminalTest, ControlThatCannotBeCreatedAnswersFalse) {
  // The class stays registered but the control has no folder to play, so creation fails with the
  // control's own E_FAIL and not with the class-not-registered code of the next test.
  SetEnvironmentVariableW(L"HRM_TERMINAL_FOLDER", nullptr);
  ComTerminal terminal;
  EXPECT_FALSE(terminal.Available());
  EXPECT_EQ(terminal.CreationResult(), E_FAIL);
  EXPECT_EQ(ControlMissingReport(terminal),
            " 考勤设备控件无法创建:CZKEM {00853A19-BD51-419B-9269-2DABE57EB61F},错误码 0x80004005");
  EXPECT_FALSE(terminal.Open(Usb(3)));
}

TEST_F(ComTerminalTest, MissingSdkMakesEveryCallAnswerFalse) {
  // This fixture does not register the control; unregistering first removes a registration left by
  // an earlier run, which would make the control available.
  ASSERT_TRUE(RunRegsvr32(false));
  // A working control would connect to this terminal for Usb(3), so the false answers below come
  // from the missing control and not from a missing terminal.
  Write("t.ini", "[link]\ntype = USB\n[terminal]\nmachine = 3\n");
  ComTerminal terminal;
  EXPECT_FALSE(terminal.Available());
  EXPECT_EQ(terminal.CreationResult(), REGDB_E_CLASSNOTREG);
  // 0x80040154 is REGDB_E_CLASSNOTREG, the creation result checked above, printed in hexadecimal.
  EXPECT_EQ(ControlMissingReport(terminal),
            " 考勤设备控件无法创建:CZKEM {00853A19-BD51-419B-9269-2DABE57EB61F},错误码 0x80040154");
  const TerminalLink links[] = {
      Serial(3, 1),
      Network(3, "192.168.1.201"),
      Usb(3),
  };
  for (const TerminalLink& link : links) EXPECT_EQ(RunDownload(terminal, link), Download{});
  // RunDownload stops at the failed open, so the later operations are called directly here to show
  // that they too answer without a control.
  EXPECT_EQ(terminal.RecordCount(3), std::nullopt);
  EXPECT_FALSE(terminal.LoadRecords(3));
  EXPECT_EQ(terminal.NextRecord(3), std::nullopt);
  EXPECT_FALSE(terminal.Close());
}

}  // namespace
}  // namespace attendance
