// Reading and writing the terminal description files.
#include "sim/terminal/terminal_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ini_text.h"
#include "platform/plain_text.h"
#include "platform/unicode.h"

namespace sim {
namespace {

using attendance::PunchTime;
using sim::CallFailure;
using sim::EnrolmentMode;
using sim::SimulatedPunch;

constexpr std::string_view kBlanks = " \t";

// Text passes when the way to UTF-16 and back gives the same bytes.
bool IsUtf8(std::string_view text) {
  return platform::Utf16ToUtf8(platform::Utf8ToUtf16(text)) == text;
}

// The whole text must be the number: "12a", "+5", " 5", an empty text and 2147483648 all give
// none, while -5 is taken.
std::optional<std::int32_t> ParseInt32(std::string_view text) {
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// `value` is a view, not a copy, so the text being parsed must outlive it. `line` is where the key
// stood, for messages about its value.
struct Setting {
  std::size_t line = 0;
  std::string_view value;
};

// The keys each section takes; [punches] holds lines, not keys.
const std::map<std::string_view, std::vector<std::string_view>, std::less<>> kSections = {
    {"link", {"type", "address", "port", "baud"}},
    {"terminal", {"machine", "enrolment"}},
    {"failures", {"link", "load", "reported_count", "fail", "misbehave"}},
    {"punches", {}},
};

// Works in two passes. TakeLine checks the form of each line and files it under its section; the
// methods after it turn the filed settings into values. Sections may thus come in any order, and a
// value's error can still name its line.
class Parser {
 public:
  explicit Parser(std::string_view file_name) : file_name_(file_name) {}

  // Terminal must run before the punches are read, because the mode it sets decides how Punch
  // takes an enrolment number. That is why punch lines are only collected at first: [punches] may
  // stand above [terminal].
  TerminalFile Parse(std::string_view text) {
    for (const platform::IniLine& line : platform::SplitIniLines(text, {";#"})) TakeLine(line);
    TerminalFile file;
    file.link = Link(file.terminal);
    Terminal(file.terminal);
    Failures(file.terminal);
    file.misbehaviour = Misbehave();
    for (const auto& [line, punch] : punch_lines_)
      file.terminal.punches.push_back(Punch(line, punch, file.terminal.mode));
    return file;
  }

 private:
  [[noreturn]] void Fail(std::size_t line, const std::string& reason) const {
    std::string message(file_name_);
    if (line != 0) message.append(":").append(std::to_string(line));
    throw TerminalFileError(message.append(": ").append(reason));
  }

  void TakeLine(const platform::IniLine& line) {
    const std::size_t number = line.number;
    // Both character checks come before the line's kind is looked at, so they hold for comments
    // and section lines too.
    if (!IsUtf8(line.text)) Fail(number, "not UTF-8 text");
    for (const char c : line.text) {
      // Where char is signed, a byte from 0x80 up is negative and would count as a control
      // character without this cast.
      const auto byte = static_cast<unsigned char>(c);
      if ((byte < 0x20 && c != '\t') || byte == 0x7F)
        Fail(number, "a control character; write it as an escape inside quotes");
    }
    if (line.kind == platform::IniLine::Kind::kBlank) return;
    if (line.kind == platform::IniLine::Kind::kSection) return TakeSection(line);
    if (section_.empty()) Fail(number, "a line before the first [section]");
    // Taken before the test for key = value, since a punch line has its own form. Punch looks at
    // the first character at once, so the trimmed line must not be empty; blank lines have
    // returned above.
    if (section_ == "punches") {
      punch_lines_.emplace_back(number, platform::TrimBlanks(line.text));
      return;
    }
    if (line.kind != platform::IniLine::Kind::kEntry) Fail(number, "expected key = value");
    const std::string_view key = line.name;
    // A ';' ends the value wherever it stands: "5 ; spare" gives "5". A value of this kind
    // therefore cannot contain one.
    const std::string_view value = platform::TrimBlanks(line.value.substr(0, line.value.find(';')));
    // TakeSection lets only names from kSections into `section_`, so this find succeeds.
    const auto& keys = kSections.find(section_)->second;
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
      std::string known;
      for (const auto k : keys) known.append(known.empty() ? "" : ", ").append(k);
      Fail(number,
           "unknown key '" + std::string(key) + "' in [" + section_ + "] (known: " + known + ")");
    }
    auto& settings = settings_[section_];
    // A repeated key is an error rather than the last one winning, and the message points to the
    // first.
    if (const auto it = settings.find(key); it != settings.end())
      Fail(number, std::string(key) + " given twice (first on line " +
                       std::to_string(it->second.line) + ")");
    settings[std::string(key)] = {number, value};
  }

  void TakeSection(const platform::IniLine& line) {
    const std::size_t number = line.number;
    if (!line.closed || !line.after.empty()) Fail(number, "a section line must end with ']'");
    const std::string name(line.name);
    if (!kSections.contains(name))
      Fail(number, "unknown section [" + name + "] (known: link, terminal, failures, punches)");
    // emplace leaves an existing entry as it is, so the lookup below still gives the line of the
    // first section of that name.
    if (!seen_sections_.emplace(name, number).second)
      Fail(number, "section [" + name + "] given twice (first on line " +
                       std::to_string(seen_sections_[name]) + ")");
    section_ = name;
  }

  // A section without keys has no entry in `settings_`, so it answers none just like a missing
  // section or key.
  std::optional<Setting> Find(const std::string& section, const std::string& key) const {
    const auto s = settings_.find(section);
    if (s == settings_.end()) return std::nullopt;
    const auto k = s->second.find(key);
    if (k == s->second.end()) return std::nullopt;
    return k->second;
  }

  Setting Required(const std::string& section, const std::string& key) const {
    if (auto setting = Find(section, key)) return *setting;
    Fail(0, key + " missing in [" + section + "]");
  }

  // The upper bound in the message comes from ParseInt32, which refuses anything over 32 bits;
  // only `low` is compared here.
  std::int32_t Int(const Setting& setting, const std::string& key, std::int32_t low) const {
    const auto value = ParseInt32(setting.value);
    if (!value || *value < low)
      Fail(setting.line, key + " must be a decimal integer from " + std::to_string(low) +
                             " to 2147483647, not '" + std::string(setting.value) + "'");
    return *value;
  }

  // Takes the terminal as well because the baud rate is kept there, not in the link. Without a
  // baud key the rate stays at its default.
  TerminalLink Link(sim::SimulatedTerminalConfig& terminal) const {
    TerminalLink link;
    const Setting type = Required("link", "type");
    if (type.value == "RS232/RS485") {
      link.type = LinkKind::kSerial;
    } else if (type.value == "TCP/IP") {
      link.type = LinkKind::kNetwork;
    } else if (type.value == "USB") {
      link.type = LinkKind::kUsb;
    } else {
      Fail(type.line,
           "type must be RS232/RS485, TCP/IP or USB, not '" + std::string(type.value) + "'");
    }
    // Looked up whatever the type is, so that a key that does not belong to it is refused at its
    // own line instead of being ignored.
    const auto address = Find("link", "address");
    const auto port = Find("link", "port");
    const auto baud = Find("link", "baud");
    if (link.type == LinkKind::kNetwork) {
      link.address = Required("link", "address").value;
      // `address` has a value here, as Required would have thrown for a missing key.
      if (link.address.empty()) Fail(address->line, "address is empty");
      const Setting tcp_port = Required("link", "port");
      link.port = Int(tcp_port, "port", 1);
      if (link.port > 65535) Fail(tcp_port.line, "a TCP port must be from 1 to 65535");
    } else if (address) {
      Fail(address->line, "address is only for TCP/IP");
    }
    // A serial port has no upper limit but that of 32 bits; the 65535 above is for TCP alone.
    if (link.type == LinkKind::kSerial) link.port = Int(Required("link", "port"), "port", 1);
    if (link.type == LinkKind::kUsb && port) Fail(port->line, "USB takes no port");
    if (baud && link.type != LinkKind::kSerial) Fail(baud->line, "baud is only for RS232/RS485");
    if (baud) terminal.baud_rate = Int(*baud, "baud", 1);
    return link;
  }

  void Terminal(sim::SimulatedTerminalConfig& terminal) const {
    const Setting machine = Required("terminal", "machine");
    // Int is not used because a machine number may be zero or negative.
    const auto value = ParseInt32(machine.value);
    if (!value)
      Fail(machine.line,
           "machine must be a 32-bit decimal integer, not '" + std::string(machine.value) + "'");
    terminal.machine_number = *value;
    // Optional: without the key, or with "text", the mode keeps its default of text.
    if (const auto mode = Find("terminal", "enrolment")) {
      if (mode->value == "number") {
        terminal.mode = EnrolmentMode::kNumber;
      } else if (mode->value != "text") {
        Fail(mode->line,
             "enrolment must be text or number, not '" + std::string(mode->value) + "'");
      }
    }
  }

  // A missing key means the same as "ok". Any other word than the two is an error, so a misspelt
  // one does not pass for "ok".
  bool Refused(const std::string& key) const {
    const auto setting = Find("failures", key);
    if (!setting || setting->value == "ok") return false;
    if (setting->value != "refused")
      Fail(setting->line,
           key + " must be ok or refused, not '" + std::string(setting->value) + "'");
    return true;
  }

  void Failures(sim::SimulatedTerminalConfig& terminal) const {
    terminal.link_refused = Refused("link");
    terminal.load_refused = Refused("load");
    if (const auto count = Find("failures", "reported_count")) {
      // A negative count is accepted, so that a terminal reporting nonsense can be described.
      const auto value = ParseInt32(count->value);
      if (!value)
        Fail(count->line, "reported_count must be a 32-bit decimal integer, not '" +
                              std::string(count->value) + "'");
      terminal.reported_count = *value;
    }
    if (const auto fail = Find("failures", "fail")) {
      // Takes the list apart at its commas: "CloseLink 2, OpenSerialLink" gives CloseLink failing
      // at its second call and OpenSerialLink at its first. A comma at the end leaves an empty
      // item, which goes to Failure as well.
      std::string_view list = fail->value;
      while (true) {
        const auto comma = list.find(',');
        terminal.failures.push_back(
            Failure(fail->line, platform::TrimBlanks(list.substr(0, comma))));
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
      }
    }
  }

  Misbehaviour Misbehave() const {
    const auto setting = Find("failures", "misbehave");
    if (!setting) return Misbehaviour::kNone;
    const auto misbehaviour = MisbehaviourNamed(setting->value);
    if (!misbehaviour) {
      // The known names are gathered from MisbehaviourNames, so the message follows that table.
      std::string names;
      for (const auto& entry : MisbehaviourNames())
        names += (names.empty() ? "" : ", ") + entry.first;
      Fail(setting->line,
           "misbehave must be one of " + names + ", not '" + std::string(setting->value) + "'");
    }
    return *misbehaviour;
  }

  CallFailure Failure(std::size_t line, std::string_view item) const {
    const auto blank = item.find_first_of(kBlanks);
    const std::string_view name = item.substr(0, blank);
    const auto call = attendance::TerminalCallFromName(name);
    if (!call)
      Fail(line, "fail names '" + std::string(name) +
                     "', not a terminal operation (OpenSerialLink ... CloseLink)");
    // A name alone means the first call. Occurrences count from 1, as SimulatedDevice::Receive
    // counts them, so 0 could never match and is refused below.
    CallFailure failure{*call, 1};
    if (blank != std::string_view::npos) {
      const std::string_view occurrence = platform::TrimBlanks(item.substr(blank));
      const auto value = ParseInt32(occurrence);
      if (!value || *value < 1)
        Fail(line, "the occurrence after " + std::string(name) +
                       " must be a decimal integer from 1, not '" + std::string(occurrence) + "'");
      failure.occurrence = *value;
    }
    return failure;
  }

  // A quoted enrolment text at the front of `rest`, which it consumes.
  std::string Quoted(std::size_t line, std::string_view& rest) const {
    std::string text;
    // Starts behind the opening quote, which Punch has seen.
    std::size_t i = 1;
    for (;; ++i) {
      if (i >= rest.size()) Fail(line, "the quoted enrolment number has no closing quote");
      const char c = rest[i];
      if (c == '"') break;
      if (c != '\\') {
        text.push_back(c);
        continue;
      }
      // Steps onto the character after the backslash; the check catches a line that ends in the
      // backslash.
      if (++i >= rest.size()) Fail(line, "the quoted enrolment number has no closing quote");
      switch (rest[i]) {
        case '"':
          text.push_back('"');
          break;
        case '\\':
          text.push_back('\\');
          break;
        case 't':
          text.push_back('\t');
          break;
        case 'r':
          text.push_back('\r');
          break;
        case 'n':
          text.push_back('\n');
          break;
        case 'x': {
          unsigned value = 0;
          const char* hex = rest.data() + i + 1;
          // Reads two characters at most and never past the line's end. With fewer than two hex
          // digits, as in \x4 before the closing quote, `end` falls short of hex + 2. The value
          // fits one byte: \x41 gives 'A'.
          const auto [end, error] =
              std::from_chars(hex, hex + std::min<std::size_t>(2, rest.size() - i - 1), value, 16);
          if (error != std::errc() || end != hex + 2)
            Fail(line, "\\x must be followed by two hex digits");
          text.push_back(static_cast<char>(value));
          // Moves from the 'x' to the second digit; the loop's own ++i then passes it.
          i += 2;
          break;
        }
        default:
          Fail(line, std::string("unknown escape \\") + rest[i] +
                         " (known: \\\" \\\\ \\t \\r \\n \\xHH)");
      }
    }
    // Escaped bytes that make no UTF-8 character stay: the terminal's bytes its code page may
    // not know.
    rest.remove_prefix(i + 1);
    return text;
  }

  // Three integers joined by `separator` (each may carry a minus sign: the terminal says what
  // it says), at the front of `rest`, which it consumes.
  std::array<std::int32_t, 3> Triple(std::size_t line, std::string_view& rest, char separator,
                                     const char* what) const {
    rest = platform::TrimBlanks(rest);
    // The field runs to the next blank, so a comment behind the time needs a blank before its ';':
    // "10:20:30;late" is refused.
    const std::string_view field = rest.substr(0, rest.find_first_of(kBlanks));
    const auto bad = [&] {
      Fail(line, std::string("expected the ") + what + ", not '" + std::string(field) + "'");
    };
    std::array<std::int32_t, 3> parts{};
    const char* p = field.data();
    const char* const end = p + field.size();
    for (std::size_t k = 0; k < parts.size(); ++k) {
      // Consumes the separator as it tests it, so a minus sign after it belongs to the number:
      // "2024--5-7" gives 2024, -5 and 7. Leading zeros are optional.
      if (k > 0 && (p == end || *p++ != separator)) bad();
      const auto result = std::from_chars(p, end, parts[k]);
      // Also refuses a number too large for 32 bits, and an empty field when the line ends early.
      if (result.ec != std::errc()) bad();
      p = result.ptr;
    }
    if (p != end) bad();
    rest.remove_prefix(field.size());
    return parts;
  }

  SimulatedPunch Punch(std::size_t line, std::string_view rest, EnrolmentMode mode) const {
    SimulatedPunch punch;
    // A quote opens a quoted text only in text mode. In number mode it stays part of the token,
    // which then fails as a number.
    if (mode == EnrolmentMode::kText && rest.front() == '"') {
      punch.enrolment_text = Quoted(line, rest);
    } else {
      // An unquoted token ends at the first blank and its backslashes are taken literally, so a
      // text with blanks or control characters must be quoted. A ';' inside it starts no comment.
      const std::string_view token = rest.substr(0, rest.find_first_of(kBlanks));
      rest.remove_prefix(token.size());
      if (mode == EnrolmentMode::kText) {
        punch.enrolment_text = token;
      } else if (const auto number = ParseInt32(token)) {
        punch.enrolment_number = *number;
      } else {
        Fail(line, "this terminal reads number enrolment; '" + std::string(token) +
                       "' is not a 32-bit decimal integer");
      }
    }
    // Quoted stops right behind the closing quote, so a date stuck to it has to be caught here. An
    // empty rest passes and is reported by Triple as the missing date.
    if (!rest.empty() && kBlanks.find(rest.front()) == std::string_view::npos)
      Fail(line, "expected a blank after the enrolment number");
    const auto date = Triple(line, rest, '-', "date as year-month-day");
    const auto time = Triple(line, rest, ':', "time as hour:minute:second");
    rest = platform::TrimBlanks(rest);
    if (!rest.empty() && rest.front() != ';')
      Fail(line, "unexpected '" + std::string(rest) + "' after the time");
    // The parts are not checked against the calendar: 2024-13-40 is kept as written, so a terminal
    // can deliver a time that makes no date.
    punch.time = PunchTime{date[0], date[1], date[2], time[0], time[1], time[2]};
    return punch;
  }

  // A view of the caller's name, needed until Parse has returned, as messages are built from it.
  std::string_view file_name_;
  // The section the lines belong to; empty until the first section line.
  std::string section_;
  std::map<std::string, std::size_t> seen_sections_;
  // By section, then key. The inner map's std::less<> lets a string_view be looked up without
  // making a string.
  std::map<std::string, std::map<std::string, Setting, std::less<>>> settings_;
  std::vector<std::pair<std::size_t, std::string_view>> punch_lines_;
};

// Pads only 0 to 9: 7 gives "07", while -7 and 123 stay as they are, and Triple reads them back.
std::string TwoDigits(std::int32_t value) {
  std::string text = std::to_string(value);
  if (value >= 0 && value < 10) text.insert(text.begin(), '0');
  return text;
}

// The reverse of Quoted: it uses only escapes that Quoted knows, so the text comes back byte for
// byte.
std::string QuotedText(std::string_view text) {
  std::string quoted = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        quoted += "\\\"";
        break;
      case '\\':
        quoted += "\\\\";
        break;
      case '\t':
        quoted += "\\t";
        break;
      case '\r':
        quoted += "\\r";
        break;
      case '\n':
        quoted += "\\n";
        break;
      default: {
        // A length of 0 marks a byte that begins no UTF-8 character. It is escaped alone, and the
        // next byte is tried afresh.
        const std::size_t length = byte < 0x80 ? 1 : platform::Utf8CharLength(text.substr(i));
        if (byte < 0x20 || byte == 0x7F || length == 0) {
          quoted += platform::ByteEscape(byte);
        } else {
          quoted.append(text.substr(i, length));
          // Together with the loop's ++i this passes the whole character: a two-byte one moves `i`
          // by 1 here and 1 there.
          i += length - 1;
        }
      }
    }
  }
  return quoted + "\"";
}

}  // namespace

std::string_view LinkKindText(LinkKind type) {
  switch (type) {
    case LinkKind::kSerial:
      return "RS232/RS485";
    case LinkKind::kNetwork:
      return "TCP/IP";
    case LinkKind::kUsb:
      return "USB";
  }
  // Reached only for a value outside the enum.
  return {};
}

TerminalFile ParseTerminalFile(std::string_view file_name, std::string_view text) {
  return Parser(file_name).Parse(text);
}

// Writes each link key only for the types whose parsing allows it, since Parser::Link refuses an
// address outside TCP/IP, a port for USB and a baud rate outside serial. A baud rate set on
// another type is therefore not written.
std::string FormatTerminalFile(const TerminalFile& file) {
  const auto& terminal = file.terminal;
  std::string out = "[link]\ntype = ";
  out.append(LinkKindText(file.link.type)).append("\n");
  if (file.link.type == LinkKind::kNetwork)
    out.append("address = ").append(file.link.address + "\n");
  if (file.link.type != LinkKind::kUsb)
    out.append("port = " + std::to_string(file.link.port) + "\n");
  if (file.link.type == LinkKind::kSerial)
    out.append("baud = " + std::to_string(terminal.baud_rate) + "\n");
  out.append("\n[terminal]\nmachine = " + std::to_string(terminal.machine_number) + "\n");
  // The mode also picks which enrolment number the punch lines carry; the other one is left out.
  const bool text = terminal.mode == EnrolmentMode::kText;
  out.append(text ? "enrolment = text\n" : "enrolment = number\n");
  out.append("\n[failures]\n");
  out.append(terminal.link_refused ? "link = refused\n" : "link = ok\n");
  out.append(terminal.load_refused ? "load = refused\n" : "load = ok\n");
  if (terminal.reported_count)
    out.append("reported_count = " + std::to_string(*terminal.reported_count) + "\n");
  // An empty list writes no fail line at all. Otherwise the occurrence is always spelled out, as
  // in "fail = CloseLink 2, OpenSerialLink 1".
  for (std::size_t i = 0; i < terminal.failures.size(); ++i) {
    out.append(i == 0 ? "fail = " : ", ");
    out.append(attendance::TerminalCallName(terminal.failures[i].call));
    out.append(" " + std::to_string(terminal.failures[i].occurrence));
    if (i + 1 == terminal.failures.size()) out.append("\n");
  }
  out.append("misbehave = ").append(MisbehaviourName(file.misbehaviour)).append("\n");
  out.append("\n[punches]\n");
  for (const auto& punch : terminal.punches) {
    const PunchTime& t = punch.time;
    // Text is quoted even when it is plain, so that an empty one still leaves a token ("") before
    // the date.
    out.append(text ? QuotedText(punch.enrolment_text) : std::to_string(punch.enrolment_number));
    out.append(" " + std::to_string(t.year) + "-" + TwoDigits(t.month) + "-" + TwoDigits(t.day));
    out.append(" " + TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + ":" + TwoDigits(t.second));
    out.append("\n");
  }
  return out;
}

}  // namespace sim
