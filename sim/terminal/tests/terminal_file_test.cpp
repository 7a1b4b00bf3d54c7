// Terminal description files: good files, every refusal with its file and line, writing back.
#include "sim/terminal/terminal_file.h"

#include <gtest/gtest.h>

#include <string>

namespace sim {
namespace {

using attendance::PunchTime;
using attendance::TerminalCall;
using sim::CallFailure;
using sim::EnrolmentMode;
using sim::SimulatedPunch;

// A terminal file using every feature the format has, comments and all.
constexpr std::string_view kExample =
    R"(; a network terminal with a blank enrolment number among its punches
[link]
type = TCP/IP              ; RS232/RS485, TCP/IP or USB, as the device rows name them
address = 192.168.1.201    ; TCP/IP only
port = 4370                ; TCP port, or the serial port number; not for USB
[terminal]
machine = 5                ; machine number
enrolment = text           ; text or number: the reading mode
[failures]                 ; all optional
link = refused             ; every open answers false (default ok)
load = refused             ; LoadAttendanceLog answers false (default ok)
reported_count = 3         ; the record count reported instead of the number of punches
fail = NextRecordText 2, ClearAttendanceLog   ; calls failing as calls, by occurrence (1)
misbehave = stall          ; served over the network: fails once so (see misbehaviour.h)
[punches]                  ; one per line: enrolment number, date, time
10025 2012-06-05 07:58:13
"" 2012-06-05 08:00:00     ; quoted: blank, blanks inside, escapes \" \\ \t \r \n \xHH
10026 2012-13-05 08:00:01  ; dates are not checked: the terminal says what it says
)";

// One file text exercises every section together, so a key that disturbs another section shows up
// here. Each line of the example carries a trailing comment or none, and none of that comment text
// may leak into a value.
TEST(TerminalFileTest, ReadsAFileWithEveryFeature) {
  const TerminalFile file = ParseTerminalFile("t5.ini", kExample);
  EXPECT_EQ(file.link, (TerminalLink{LinkKind::kNetwork, "192.168.1.201", 4370}));
  const auto& t = file.terminal;
  EXPECT_EQ(t.machine_number, 5);
  EXPECT_EQ(t.mode, EnrolmentMode::kText);
  // The example sets no baud, which would be refused on a TCP/IP link, so the field holds the
  // default of 115200 even though a network link has no use for it.
  EXPECT_EQ(t.baud_rate, 115200);
  EXPECT_TRUE(t.link_refused);
  EXPECT_TRUE(t.load_refused);
  EXPECT_EQ(t.reported_count, 3);
  // Failures keep the order in which the line lists them. "NextRecordText 2" means the second such
  // call fails; "ClearAttendanceLog" has no number and so becomes occurrence 1.
  EXPECT_EQ(t.failures, (std::vector<CallFailure>{{TerminalCall::kNextRecordText, 2},
                                                  {TerminalCall::kClearAttendanceLog, 1}}));
  EXPECT_EQ(file.misbehaviour, Misbehaviour::kStall);
  // In text mode the enrolment number field stays 0 and the text field carries the value. The
  // third date keeps month 13 just as written, and the quoted "" becomes an empty text rather than
  // a missing punch.
  EXPECT_EQ(t.punches, (std::vector<SimulatedPunch>{{"10025", 0, {2012, 6, 5, 7, 58, 13}},
                                                    {"", 0, {2012, 6, 5, 8, 0, 0}},
                                                    {"10026", 0, {2012, 13, 5, 8, 0, 1}}}));
}

// The cases also show what the layout leaves free: blanks around '=' may be left out, [terminal]
// may come before [link], and the [failures] and [punches] sections may be absent. What is absent
// must give the same defaults for all three link types.
TEST(TerminalFileTest, ReadsEachLinkTypeAndItsDefaults) {
  const struct {
    // The expected link has its three parts in the order type, address, port. Parts that a type
    // does not use are empty or 0: a serial link has no address, and USB has neither address nor
    // port.
    const char* text;
    TerminalLink link;
    std::int32_t baud;
  } cases[] = {
      {"[link]\ntype=RS232/RS485\nport=3\n[terminal]\nmachine=1\n",
       {LinkKind::kSerial, "", 3},
       115200},
      {"[link]\ntype = RS232/RS485\nport = 1\nbaud = 9600\n[terminal]\nmachine = 1\n",
       {LinkKind::kSerial, "", 1},
       9600},
      {"[terminal]\nmachine = 1\n[link]\ntype = USB\n", {LinkKind::kUsb, "", 0}, 115200},
      {"[link]\ntype = TCP/IP\naddress = terminal-5.example\nport = 65535\n[terminal]\n"
       "machine = 1\n",
       {LinkKind::kNetwork, "terminal-5.example", 65535},
       115200},
  };
  // Only the link and the baud rate differ from case to case. The checks from the mode down are
  // the defaults shared by all the cases, so a new case that sets one of those keys needs an
  // expected value of its own.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const TerminalFile file = ParseTerminalFile("t.ini", c.text);
    EXPECT_EQ(file.link, c.link);
    EXPECT_EQ(file.terminal.baud_rate, c.baud);
    EXPECT_EQ(file.terminal.mode, EnrolmentMode::kText);
    EXPECT_FALSE(file.terminal.link_refused);
    EXPECT_FALSE(file.terminal.load_refused);
    EXPECT_FALSE(file.terminal.reported_count);
    EXPECT_TRUE(file.terminal.failures.empty());
    EXPECT_EQ(file.misbehaviour, Misbehaviour::kNone);
    EXPECT_TRUE(file.terminal.punches.empty());
  }
}

// The text stops inside [terminal], so a test can append another key of that section, such as
// enrolment, before [punches] begins. USB is used because it needs no further link keys.
constexpr std::string_view kUsbHead = "[link]\ntype = USB\n[terminal]\nmachine = 7\n";

// Parses a minimal file around one punch line and gives back the punch. The head must end with a
// line end and must not open [punches] itself, since a section given twice is refused. A line that
// the parser refuses leaves here as its exception and fails the calling test.
SimulatedPunch OnlyPunch(std::string_view head, std::string_view punch_line) {
  const std::string text = std::string(head) + "[punches]\n" + std::string(punch_line) + "\n";
  const auto punches = ParseTerminalFile("t.ini", text).terminal.punches;
  // This is an EXPECT because the fatal ASSERT macros can only be used in functions returning
  // void. The test therefore goes on after a wrong count, and the next line has to cope with an
  // empty list, where front() would be undefined.
  EXPECT_EQ(punches.size(), 1u);
  return punches.empty() ? SimulatedPunch{} : punches.front();
}

// A bare number runs up to the first blank, so in "A;B#1" the ';' and '#' belong to the number,
// while the ';' standing after a blank starts a comment. Quotes are needed for an empty number,
// for blanks and for control characters. The quoted "[x]" shows that brackets inside quotes are
// kept as they are.
TEST(TerminalFileTest, ReadsTextEnrolmentNumbersBareAndQuoted) {
  const PunchTime time{2012, 6, 5, 7, 58, 13};
  // The line is the file's text after C++ has undone its own escapes: the source characters \\t
  // reach the parser as a backslash and a t, and the parser turns these into one tab. The expected
  // value is a C string, so a number holding a zero byte could not be expressed in this table.
  const struct {
    const char* line;
    const char* enrolment;
  } cases[] = {
      {"10025 2012-06-05 07:58:13", "10025"},
      {"  A;B#1 \t 2012-06-05 07:58:13  ; comment", "A;B#1"},
      {"张三 2012-06-05 07:58:13", "张三"},
      {"\"\" 2012-06-05 07:58:13", ""},
      {"\"  \" 2012-06-05 07:58:13", "  "},
      {"\"a \\\"b\\\" \\\\ \\t\\r\\n\" 2012-06-05 07:58:13", "a \"b\" \\ \t\r\n"},
      {"\"\\x01\\x7f\\x41\" 2012-06-05 07:58:13", "\x01\x7f\x41"},
      {"\"[x]\" 2012-06-05 07:58:13", "[x]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // The whole punch is compared, not only the text, so the number field is also held to 0 and
    // the time must be right despite tabs, extra blanks or a trailing comment.
    EXPECT_EQ(OnlyPunch(kUsbHead, c.line), (SimulatedPunch{c.enrolment, 0, time}));
  }
}

// Each part has to be a 32-bit integer and nothing more. A '-' directly after a separator is a
// sign: "2012--1-05" splits into 2012, -1 and 5. The last case puts both ends of the 32-bit range
// in one line, and one step beyond them is refused in the test of bad files.
TEST(TerminalFileTest, ReadsImpossibleAndOutOfRangeDatesAsGiven) {
  const struct {
    const char* line;
    PunchTime time;
  } cases[] = {
      {"1 2012-02-30 08:00:00", {2012, 2, 30, 8, 0, 0}},
      {"1 2012-13-05 24:60:61", {2012, 13, 5, 24, 60, 61}},
      {"1 0-0-0 0:0:0", {0, 0, 0, 0, 0, 0}},
      {"1 67548-1-1 1:1:1", {67548, 1, 1, 1, 1, 1}},
      {"1 2012--1-05 -8:00:00", {2012, -1, 5, -8, 0, 0}},
      {"1 2147483647-1-1 1:1:-2147483648", {2147483647, 1, 1, 1, 1, -2147483648}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(OnlyPunch(kUsbHead, c.line).time, c.time);
  }
}

TEST(TerminalFileTest, ReadsNumberEnrolment) {
  // This works because the shared head is still in [terminal] at its end, so the added key belongs
  // to that section.
  const std::string head = std::string(kUsbHead) + "enrolment = number\n";
  EXPECT_EQ(OnlyPunch(head, "10025 2012-06-05 07:58:13").enrolment_number, 10025);
  EXPECT_EQ(OnlyPunch(head, "-1 2012-06-05 07:58:13").enrolment_number, -1);
  // 2147483647 is the largest value a 32-bit field holds. Larger ones must be refused rather than
  // wrapped, as the bad file with 4294967297 checks.
  EXPECT_EQ(OnlyPunch(head, "2147483647 2012-06-05 07:58:13").enrolment_number, 2147483647);
  // Number mode fills only the number field. The text stays empty, the mirror image of text mode,
  // where the number stays 0.
  EXPECT_EQ(OnlyPunch(head, "7 2012-06-05 07:58:13").enrolment_text, "");
}

// The input starts with the three bytes of a UTF-8 byte order mark, ends its lines with CR LF, has
// an empty line and a '#' comment, and stops right after the 3. A CR is accepted here only as part
// of a line end; one in the middle of a line is refused as a control character.
TEST(TerminalFileTest, TakesByteOrderMarkCrLfAndNoFinalLineEnd) {
  const TerminalFile file = ParseTerminalFile(
      "t.ini", "\xEF\xBB\xBF[link]\r\ntype = USB\r\n\r\n# note\r\n[terminal]\r\nmachine = 3");
  // If the CR stayed on the value, "USB\r" would match none of the known types and the parse would
  // throw, so this also proves that the CR is dropped.
  EXPECT_EQ(file.link.type, LinkKind::kUsb);
  EXPECT_EQ(file.terminal.machine_number, 3);
}

// Each case expects the complete message, and only the first problem found is reported. A problem
// tied to a line gives the file and line, as in "t.ini:3:". A missing key has no line to point at,
// so its message has the file name alone.
TEST(TerminalFileTest, RefusesBadFilesNamingFileAndLine) {
  const std::string usb = "[link]\ntype = USB\n[terminal]\nmachine = 1\n";
  const std::string net = "[link]\ntype = TCP/IP\naddress = h\nport = 1\n[terminal]\nmachine = 1\n";
  // Some neighbouring values fail in different checks. Port 0 falls to the general integer check
  // from 1 up, while 65536 passes that and is stopped by the TCP limit. 4294967297 is 2 to the
  // 32nd plus 1, which would become 1 if cut to 32 bits. The bytes C3 28 are not UTF-8 because C3
  // must be followed by a byte from 80 to BF.
  const struct {
    // A std::string is used because one case holds a zero byte, which would end a C string early.
    // That case gives its length: 7 bytes for the first line, 10 for "type = USB", the zero byte
    // and the line end make 19.
    std::string text;
    const char* error;
  } cases[] = {
      {"", "t.ini: type missing in [link]"},
      {"type = USB\n", "t.ini:1: a line before the first [section]"},
      {"[link\n", "t.ini:1: a section line must end with ']'"},
      {"[modem]\n", "t.ini:1: unknown section [modem] (known: link, terminal, failures, punches)"},
      {usb + "[link]\n", "t.ini:5: section [link] given twice (first on line 1)"},
      {"[link]\ntype USB\n", "t.ini:2: expected key = value"},
      {"[link]\nspeed = 1\n",
       "t.ini:2: unknown key 'speed' in [link] (known: type, address, "
       "port, baud)"},
      {"[link]\ntype = USB\ntype = USB\n", "t.ini:3: type given twice (first on line 2)"},
      {"[link]\ntype = usb\n", "t.ini:2: type must be RS232/RS485, TCP/IP or USB, not 'usb'"},
      {"[link]\ntype = GPRS\n", "t.ini:2: type must be RS232/RS485, TCP/IP or USB, not 'GPRS'"},
      {"[link]\ntype = TCP/IP\nport = 1\n", "t.ini: address missing in [link]"},
      {"[link]\ntype = TCP/IP\naddress =\nport = 1\n", "t.ini:3: address is empty"},
      {"[link]\ntype = TCP/IP\naddress = h\n", "t.ini: port missing in [link]"},
      {"[link]\ntype = TCP/IP\naddress = h\nport = 65536\n",
       "t.ini:4: a TCP port must be from 1 to 65535"},
      {"[link]\ntype = TCP/IP\naddress = h\nport = 0\n",
       "t.ini:4: port must be a decimal integer from 1 to 2147483647, not '0'"},
      {"[link]\ntype = TCP/IP\naddress = h\nport = 4370x\n",
       "t.ini:4: port must be a decimal integer from 1 to 2147483647, not '4370x'"},
      {"[link]\ntype = RS232/RS485\n", "t.ini: port missing in [link]"},
      {"[link]\ntype = RS232/RS485\nport = +1\n",
       "t.ini:3: port must be a decimal integer from 1 to 2147483647, not '+1'"},
      {"[link]\ntype = RS232/RS485\nport = 1\nbaud = 0\n",
       "t.ini:4: baud must be a decimal integer from 1 to 2147483647, not '0'"},
      {"[link]\ntype = USB\naddress = h\n", "t.ini:3: address is only for TCP/IP"},
      {"[link]\ntype = USB\nport = 1\n", "t.ini:3: USB takes no port"},
      {"[link]\nbaud = 9600\ntype = TCP/IP\naddress = h\nport = 1\n",
       "t.ini:2: baud is only for RS232/RS485"},
      {"[link]\ntype = USB\n", "t.ini: machine missing in [terminal]"},
      {"[link]\ntype = USB\n[terminal]\nmachine = 2147483648\n",
       "t.ini:4: machine must be a 32-bit decimal integer, not '2147483648'"},
      {usb + "enrolment = card\n", "t.ini:5: enrolment must be text or number, not 'card'"},
      {usb + "[failures]\nlink = down\n", "t.ini:6: link must be ok or refused, not 'down'"},
      {usb + "[failures]\nload = yes\n", "t.ini:6: load must be ok or refused, not 'yes'"},
      {usb + "[failures]\nreported_count = many\n",
       "t.ini:6: reported_count must be a 32-bit decimal integer, not 'many'"},
      {usb + "[failures]\nfail = Connect_Net\n",
       "t.ini:6: fail names 'Connect_Net', not a terminal operation (OpenSerialLink ... "
       "CloseLink)"},
      {usb + "[failures]\nfail = CloseLink, \n",
       "t.ini:6: fail names '', not a terminal operation (OpenSerialLink ... CloseLink)"},
      {usb + "[failures]\nfail = CloseLink 0\n",
       "t.ini:6: the occurrence after CloseLink must be a decimal integer from 1, not '0'"},
      {usb + "[failures]\nfail = CloseLink two\n",
       "t.ini:6: the occurrence after CloseLink must be a decimal integer from 1, not 'two'"},
      {usb + "[failures]\nmisbehave = hang\n",
       "t.ini:6: misbehave must be one of none, drop, stall, bad-checksum, stall-at-free-sizes, "
       "refuse-free-sizes, huge-count, huge-prepared-size, slow, foreign-session, user-missing, "
       "not 'hang'"},
      {usb + "[punches]\n1\n", "t.ini:6: expected the date as year-month-day, not ''"},
      {usb + "[punches]\n1 2012-06 08:00:00\n",
       "t.ini:6: expected the date as year-month-day, not '2012-06'"},
      {usb + "[punches]\n1 2012-06-05-1 08:00:00\n",
       "t.ini:6: expected the date as year-month-day, not '2012-06-05-1'"},
      {usb + "[punches]\n1 2012-06-05\n",
       "t.ini:6: expected the time as hour:minute:second, not ''"},
      {usb + "[punches]\n1 2012-06-05 08:00\n",
       "t.ini:6: expected the time as hour:minute:second, not '08:00'"},
      {usb + "[punches]\n1 2012-06-05 08:00:2147483648\n",
       "t.ini:6: expected the time as hour:minute:second, not '08:00:2147483648'"},
      {usb + "[punches]\n1 2012-06-05 08:00:00 x\n", "t.ini:6: unexpected 'x' after the time"},
      {usb + "[punches]\n\"1 2012-06-05 08:00:00\n",
       "t.ini:6: the quoted enrolment number has no closing quote"},
      {usb + "[punches]\n\"1\\", "t.ini:6: the quoted enrolment number has no closing quote"},
      {usb + "[punches]\n\"1\"2012-06-05 08:00:00\n",
       "t.ini:6: expected a blank after the enrolment number"},
      {usb + "[punches]\n\"\\q\" 2012-06-05 08:00:00\n",
       "t.ini:6: unknown escape \\q (known: \\\" \\\\ \\t \\r \\n \\xHH)"},
      {usb + "[punches]\n\"\\x4\" 2012-06-05 08:00:00\n",
       "t.ini:6: \\x must be followed by two hex digits"},
      {usb + "[punches]\n\"\\x4", "t.ini:6: \\x must be followed by two hex digits"},
      {usb + "enrolment = number\n[punches]\nA1 2012-06-05 08:00:00\n",
       "t.ini:7: this terminal reads number enrolment; 'A1' is not a 32-bit decimal integer"},
      {usb + "enrolment = number\n[punches]\n\"1\" 2012-06-05 08:00:00\n",
       "t.ini:7: this terminal reads number enrolment; '\"1\"' is not a 32-bit decimal integer"},
      {usb + "enrolment = number\n[punches]\n4294967297 2012-06-05 08:00:00\n",
       "t.ini:7: this terminal reads number enrolment; '4294967297' is not a 32-bit decimal "
       "integer"},
      {net + "[punches]\n\xC3\x28 2012-06-05 08:00:00\n", "t.ini:8: not UTF-8 text"},
      {net + "[punches]\n1\x01 2012-06-05 08:00:00\n",
       "t.ini:8: a control character; write it as an escape inside quotes"},
      {net + "[punches]\n1 2012-06-05\r08:00:00\n",
       "t.ini:8: a control character; write it as an escape inside quotes"},
      {std::string("[link]\ntype = USB\0\n", 19),
       "t.ini:2: a control character; write it as an escape inside quotes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ParseTerminalFile("t.ini", c.text);
      // Reached only when the parser did not throw. Without it, a file wrongly accepted would pass
      // the test in silence.
      ADD_FAILURE() << "accepted";
    } catch (const TerminalFileError& e) {
      // Comparing the full text makes the wording part of the contract, so a changed message or a
      // new known key needs its expected text changed here as well.
      EXPECT_EQ(std::string(e.what()), c.error);
    }
  }
}

// Three files go through writing and reading, and the result must equal the original in every
// compared field. The text itself need not match the text first read, because comments and the
// choice of quoting are not kept.
TEST(TerminalFileTest, WritesWhatReadsBackTheSame) {
  TerminalFile serial;
  // This file moves away from the defaults wherever it can: serial link, another baud rate, number
  // mode and a negative reported count. A field the writer forgot would come back as its default
  // and break the equality.
  serial.link = {LinkKind::kSerial, "", 2};
  serial.terminal.machine_number = 12;
  serial.terminal.baud_rate = 38400;
  serial.terminal.mode = EnrolmentMode::kNumber;
  serial.terminal.reported_count = -4;
  serial.terminal.failures = {{TerminalCall::kCloseLink, 3}, {TerminalCall::kReadStatus, 1}};
  serial.misbehaviour = Misbehaviour::kRefuseFreeSizes;
  // The smallest 32-bit value is written as a subtraction because 2147483648 by itself does not
  // fit an int. The negative month checks that the writer's "2012--1-" form is read back properly.
  serial.terminal.punches = {{"", -2147483647 - 1, {2012, -1, 5, 8, 0, 0}},
                             {"", 7, {1, 2, 3, 4, 5, 6}}};
  const TerminalFile example = ParseTerminalFile("t5.ini", kExample);
  // A copy of the example is given a USB link and more punches. The failures and the three punches
  // from the example stay in it, so the added texts are tested beside ordinary ones.
  TerminalFile text = example;
  text.link = {LinkKind::kUsb, "", 0};
  // One number collects the characters that mean something to the format: quote, backslash, tab,
  // CR, LF, other control characters, and the signs that start a comment or a section. Written
  // bare, it would be cut short or refused.
  text.terminal.punches.push_back({"\"\\\t\r\n\x01\x7f 张 ;#[", 0, {2012, 6, 5, 7, 58, 13}});
  // Bytes that make no UTF-8 character, alone, at the end and before a character.
  text.terminal.punches.push_back({"\xFF\x31\xC3", 0, {2012, 6, 5, 7, 58, 14}});
  // E5 BC are the first two of the three bytes E5 BC A0 that make 张, and the whole character
  // follows. A writer that took the next byte as the missing third would damage both, so the stray
  // bytes must be escaped one by one.
  text.terminal.punches.push_back({"\xE5\xBC张", 0, {2012, 6, 5, 7, 58, 15}});
  for (const TerminalFile& file : {serial, example, text}) {
    const std::string written = FormatTerminalFile(file);
    SCOPED_TRACE(written);
    // The name "w.ini" would appear only in an error message; it is no part of the value compared.
    EXPECT_EQ(ParseTerminalFile("w.ini", written), file);
  }
}

// A terminal's card numbers in its code page: characters as UTF-8 text, a byte the code page
// may not know through \xHH, control characters through their escapes.
TEST(TerminalFileTest, HoldsCardNumbersOfAnyBytes) {
  // The last number spells E5 BC A0 C3 through escapes. The first three bytes together are the
  // character 张, and the final C3 begins a character that never comes.
  const TerminalFile file = ParseTerminalFile(
      "t.ini",
      "[link]\ntype = USB\n[terminal]\nmachine = 1\n[punches]\n张3 2012-06-05 08:00:00\n"
      "\"\\xFF1\" 2012-06-05 08:00:01\n\"1\\r\\n2\" 2012-06-05 08:00:02\n"
      "\"\\xE5\\xBC\\xA0\\xC3\" 2012-06-05 08:00:03\n");
  std::vector<std::string> numbers;
  for (const auto& punch : file.terminal.punches) numbers.push_back(punch.enrolment_text);
  // The digit 1 after FF is written \x31 because a C++ hex escape takes every hex digit that
  // follows: "\xFF1" would be one oversized escape, not two bytes.
  EXPECT_EQ(numbers, (std::vector<std::string>{"张3", "\xFF\x31", "1\r\n2", "张\xC3"}));
  const std::string written = FormatTerminalFile(file);
  // The writer chooses the form by the bytes, not by how they were entered. The three escapes that
  // make 张 come back as the character itself, while the lone C3 and FF stay escapes. The bytes are
  // the same though the text differs from the input.
  EXPECT_NE(written.find("\"\\xFF1\" 2012-06-05 08:00:01\n\"1\\r\\n2\" 2012-06-05 08:00:02\n"
                         "\"张\\xC3\" 2012-06-05 08:00:03\n"),
            std::string::npos)
      << written;
}

TEST(TerminalFileTest, WritesPunchesInTheFileForm) {
  const TerminalFile file = ParseTerminalFile("t5.ini", kExample);
  const std::string written = FormatTerminalFile(file);
  // The number 10025 was bare in the file read and is quoted when written, and the comment after
  // the blank number is gone. Month, day and the time parts are padded to two digits.
  EXPECT_NE(written.find("[punches]\n\"10025\" 2012-06-05 07:58:13\n\"\" 2012-06-05 08:00:00\n"),
            std::string::npos);
  // The occurrence is written out even when it is 1, although the line read left it off for
  // ClearAttendanceLog.
  EXPECT_NE(written.find("fail = NextRecordText 2, ClearAttendanceLog 1\n"), std::string::npos);
}

}  // namespace
}  // namespace sim
