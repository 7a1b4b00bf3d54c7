// SmsLink.dll as its host sees it: loaded by name, called through its exports with strings the
// host made through the shared memory manager, against modem simulators reached as COM ports.
// The ports come from the environment (see dll_wine_test.sh).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "smslink/dll/borlndmm_entries.h"

namespace {

using CheckModemFn = int32_t(__stdcall*)(const char*);
using CloseModemFn = void(__stdcall*)();
using SendSmsFn = int32_t(__stdcall*)(const char*, const char*, const char*);
using ReceiveSmsFn = int32_t(__stdcall*)(char**, const char*);
using LiveBlocksFn = int32_t (*)();

// A missing export comes back as a null pointer, which SetUp checks for. The step through void*
// keeps GCC from warning about a cast between unrelated function types.
template <typename Fn>
Fn Entry(HMODULE module, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

std::string Environment(const char* name) {
  // Zeroed, so an unset variable reads as an empty string; the value and its NUL must fit in 64
  // bytes.
  char value[64] = {};
  GetEnvironmentVariableA(name, value, sizeof value);
  return value;
}

std::string Ansi(const std::wstring& text) {
  // Two bytes for each UTF-16 unit are enough for a double-byte code page such as 936. The string
  // then shrinks to the bytes written, since the digits in a record take one byte each.
  std::string ansi(text.size() * 2, '\0');
  ansi.resize(WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                  ansi.data(), static_cast<int>(ansi.size()), nullptr, nullptr));
  return ansi;
}

// The host's side of the string rules, written here afresh so that the library's is checked.
struct HostStrings {
  borlndmm::GetMem get;
  borlndmm::FreeMem free;

  char* Make(const std::string& text) const {
    if (text.empty()) return nullptr;
    // Count, length, characters and NUL make one block: "abc" takes 8 + 3 + 1 = 12 bytes. The host
    // holds a pointer to the characters, 8 bytes in, so Drop has to step back by 8 to free the
    // block.
    char* block = static_cast<char*>(get(static_cast<int32_t>(8 + text.size() + 1)));
    const int32_t header[2] = {1, static_cast<int32_t>(text.size())};
    std::memcpy(block, header, 8);
    std::memcpy(block + 8, text.c_str(), text.size() + 1);
    return block + 8;
  }
  static int32_t Count(const char* s) { return reinterpret_cast<const int32_t*>(s)[-2]; }
  // Copies by the stored length, not up to the first NUL, so 8-bit messages with 0x00 inside
  // compare whole.
  static std::string Text(const char* s) {
    if (s == nullptr) return {};
    EXPECT_EQ(s[reinterpret_cast<const int32_t*>(s)[-1]], '\0');
    return std::string(s, reinterpret_cast<const int32_t*>(s)[-1]);
  }
  void Drop(char* s) const {
    if (s != nullptr && --reinterpret_cast<int32_t*>(s)[-2] == 0) free(s - 8);
  }
};

// A constant as the host's compiler lays it out: count -1, never freed.
struct Constant {
  int32_t count = -1;
  int32_t length;
  // Has to follow the two integers directly, so that they lie 8 and 4 bytes before the characters.
  // It holds at most 15 characters and the NUL.
  char text[16];
  explicit Constant(const char* s) : length(static_cast<int32_t>(std::strlen(s))) {
    std::strcpy(text, s);
  }
};

const std::wstring kChineseText = L"你好，世界";
const std::wstring kChineseRecord = L"2025-11-15 14:02:23#13800138000#你好，世界|";
const std::wstring kAbcRecord = L"2025-11-15 14:02:23#12345678901#abc|";

class SmsLinkDll : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Loaded once for the suite. Host and library must share one memory manager, because a text
    // made on one side may be freed on the other. If a load fails, the entries stay null and SetUp
    // fails.
    memory_manager = LoadLibraryW(L"borlndmm.dll");
    library = LoadLibraryW(L"SmsLink.dll");
    ASSERT_NE(memory_manager, nullptr);
    ASSERT_NE(library, nullptr);
    strings.get = Entry<borlndmm::GetMem>(memory_manager, borlndmm::kGetMem);
    strings.free = Entry<borlndmm::FreeMem>(memory_manager, borlndmm::kFreeMem);
    live_blocks = Entry<LiveBlocksFn>(memory_manager, "SubstituteLiveBlocks");
    check = Entry<CheckModemFn>(library, "CheckModem");
    close = Entry<CloseModemFn>(library, "CloseModem");
    send = Entry<SendSmsFn>(library, "SendSMS");
    receive = Entry<ReceiveSmsFn>(library, "ReceiveSMS");
  }

  void SetUp() override {
    ASSERT_TRUE(strings.get && strings.free && live_blocks && check && close && send && receive);
    blocks_before = live_blocks();
  }
  // Whatever a call made or dropped, the host's strings are all that remain, and they are freed.
  void TearDown() override { EXPECT_EQ(live_blocks(), blocks_before); }

  static inline HMODULE memory_manager, library;
  static inline HostStrings strings;
  static inline LiveBlocksFn live_blocks;
  static inline CheckModemFn check;
  static inline CloseModemFn close;
  static inline SendSmsFn send;
  static inline ReceiveSmsFn receive;
  int32_t blocks_before = 0;
  const std::string ready_port = Environment("SMSLINK_READY_PORT");
  const std::string bad_pdu_port = Environment("SMSLINK_BAD_PDU_PORT");
  const std::string hang_up_port = Environment("SMSLINK_HANG_UP_PORT");
  const std::string eight_bit_port = Environment("SMSLINK_EIGHT_BIT_PORT");
  const std::string silent_port = Environment("SMSLINK_SILENT_PORT");
  const std::string silent_after_one_port = Environment("SMSLINK_SILENT_AFTER_ONE_PORT");
};

TEST_F(SmsLinkDll, ExportsByNameAreTheOrdinals) {
  const std::pair<const char*, int> exports[] = {
      {"ReceiveSMS", 1}, {"SendSMS", 2}, {"CloseModem", 3}, {"CheckModem", 4}};
  for (const auto& [name, ordinal] : exports) {
    // Checked as well because two failed lookups would give equal null pointers and pass the
    // comparison below.
    EXPECT_NE(GetProcAddress(library, name), nullptr) << name;
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(library, name)),
              reinterpret_cast<void*>(GetProcAddress(library, MAKEINTRESOURCEA(ordinal))))
        << name;
  }
}

TEST_F(SmsLinkDll, RunsInCodePage936) {
  // Ansi converts with the active code page, so the Chinese bytes the other tests send and expect
  // are those of page 936 only while this holds.
  EXPECT_EQ(GetACP(), 936u);
}

TEST_F(SmsLinkDll, CheckModemKeepsTheCallersReference) {
  char* port = strings.Make(ready_port);
  EXPECT_EQ(check(port), 0);
  // The library may hold the string during the call but must give back what it added: a count left
  // at 2 would keep Drop from freeing the block.
  EXPECT_EQ(HostStrings::Count(port), 1);
  strings.Drop(port);
}

TEST_F(SmsLinkDll, CheckModemOnAMissingPortIsFour) {
  char* port = strings.Make("COM49");
  EXPECT_EQ(check(port), 4);
  strings.Drop(port);
  EXPECT_EQ(check(nullptr), 4);
}

TEST_F(SmsLinkDll, CloseModemTouchesNothing) {
  close();
  EXPECT_EQ(live_blocks(), blocks_before) << "CloseModem made or freed a block of the host's";
}

TEST_F(SmsLinkDll, SendSmsWithAnsiChineseText) {
  char* number = strings.Make("13800138000");
  char* text = strings.Make(Ansi(kChineseText));
  char* port = strings.Make(ready_port);
  EXPECT_EQ(send(number, text, port), 1);
  // Read before any Drop, since the count lies inside the block that Drop frees.
  for (const char* s : {number, text, port}) EXPECT_EQ(HostStrings::Count(s), 1);
  for (char* s : {number, text, port}) strings.Drop(s);
}

TEST_F(SmsLinkDll, SendSmsWithConstantsLeavesThemAlone) {
  Constant number("12345678901"), text("abc");
  Constant port(ready_port.c_str());
  EXPECT_EQ(send(number.text, text.text, port.text), 1);
  // These live on the stack, outside the memory manager, so freeing one would hand it a block it
  // never made.
  for (const Constant* c : {&number, &text, &port}) EXPECT_EQ(c->count, -1);
}

TEST_F(SmsLinkDll, SendSmsOnAMissingPortReturnsZeroInsteadOfRaising) {
  char* number = strings.Make("12345678901");
  char* port = strings.Make("COM49");
  EXPECT_EQ(send(number, nullptr, port), 0);
  EXPECT_EQ(HostStrings::Count(port), 1);
  strings.Drop(number);
  strings.Drop(port);
}

TEST_F(SmsLinkDll, ReceiveSmsReplacesTheVariableAndHandsItOver) {
  char* old_text = strings.Make("old");
  char* also_held = old_text;
  ++reinterpret_cast<int32_t*>(also_held)[-2];  // the host keeps another reference to the old text
  char* messages = old_text;
  char* port = strings.Make(ready_port);
  // The old text has count 2 here. Replacing the variable takes one away, leaving also_held valid
  // with 1, while the new text arrives with count 1 for the host to drop. The result is 1 although
  // two messages came, so it is not their number.
  EXPECT_EQ(receive(&messages, port), 1);
  EXPECT_EQ(HostStrings::Text(messages), Ansi(kChineseRecord + kAbcRecord));
  EXPECT_EQ(HostStrings::Count(messages), 1);
  EXPECT_EQ(HostStrings::Count(also_held), 1);
  EXPECT_EQ(HostStrings::Count(port), 1);
  for (char* s : {messages, also_held, port}) strings.Drop(s);
}

// Relies on the test before it, which read both messages from the same port and left the card
// empty. Run alone or in another order, this one would find messages there.
TEST_F(SmsLinkDll, ReceiveSmsOfAnEmptiedCardIsZeroAndEmpty) {
  char* messages = strings.Make("old");
  char* port = strings.Make(ready_port);
  EXPECT_EQ(receive(&messages, port), 0);
  EXPECT_EQ(messages, nullptr);
  strings.Drop(port);
}

// Each case: the port's modem, and the text the variable must hold with the result 1.
TEST_F(SmsLinkDll, ReceiveSmsIsOneWheneverTheVariableHoldsRecords) {
  const std::string head = "2025-11-15 14:02:23#12345678901#";
  std::string octets;
  // The counter is an int so that it can reach 0x100 and stop; an 8-bit one would wrap to 0 and
  // loop for ever.
  for (int octet = 0; octet < 0x100; ++octet) octets += static_cast<char>(octet);
  const struct {
    const char* what;
    std::string port;
    std::string messages;
  } cases[] = {
      {"undecodable message in slot 2 passed over", bad_pdu_port, Ansi(kAbcRecord + kAbcRecord)},
      {"modem gone after the first message", hang_up_port, Ansi(kAbcRecord)},
      {"modem silent after the first message", silent_after_one_port, Ansi(kAbcRecord)},
      // 8-bit data is not text: every octet reaches the host as that byte, 0x00 included.
      {"8-bit octets 0x00 to 0xFF", eight_bit_port,
       head + octets.substr(0, 0x80) + "|" + head + octets.substr(0x80) + "|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    char* messages = nullptr;
    char* port = strings.Make(c.port);
    EXPECT_EQ(receive(&messages, port), 1);
    EXPECT_EQ(HostStrings::Text(messages), c.messages);
    strings.Drop(messages);
    strings.Drop(port);
  }
}

// A store of 999 slots behind a modem that answers nothing once it has told its counts: a few
// reads end the call, which claims no message.
TEST_F(SmsLinkDll, ReceiveSmsFromASilentModemIsZeroAndEmpty) {
  char* messages = strings.Make("old");
  char* port = strings.Make(silent_port);
  EXPECT_EQ(receive(&messages, port), 0);
  EXPECT_EQ(messages, nullptr);
  strings.Drop(port);
}

TEST_F(SmsLinkDll, ReceiveSmsOnAMissingPortEmptiesTheVariable) {
  char* messages = strings.Make("old");
  Constant port("COM49");
  EXPECT_EQ(receive(&messages, port.text), 0);
  // The library has dropped the old text, so the host has nothing left to free; the port is a
  // constant and needs no Drop either.
  EXPECT_EQ(messages, nullptr);
}

}  // namespace
