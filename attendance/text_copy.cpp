// Names, lines and the durable write of the text copies.
#include "attendance/text_copy.h"

#include <algorithm>
#include <cstdio>

#include "platform/codepage.h"
#include "platform/durable_file.h"
#include "platform/error_text.h"
#include "platform/file_ops.h"
#include "platform/plain_text.h"

namespace attendance {
namespace {

// Counts the bytes the text will take on disk, which PadLeft needs to align columns. Pure ASCII
// has the same length in either encoding and skips the conversion.
std::size_t AnsiLength(const std::string& text) {
  const bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return ascii ? text.size() : platform::Utf8ToAnsi(text).size();
}

}  // namespace

std::string PadLeft(const std::string& text, std::size_t width) {
  const std::size_t length = AnsiLength(text);
  // Must come before the subtraction, which is unsigned and would wrap to a huge count for longer
  // text.
  if (length >= width) return text;
  return std::string(width - length, ' ') + text;
}

std::string CardNumberText(std::string_view enrolment_number) {
  std::string text;
  text.reserve(enrolment_number.size());
  for (const char c : enrolment_number) {
    // Where char is signed, the bytes of a UTF-8 character are negative and would pass the test
    // below as control characters; as unsigned values they are 0x80 or more and are copied
    // unchanged.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20) {
      text += platform::ByteEscape(byte);
    } else {
      text += c;
    }
  }
  return text;
}

std::string TextCopyLine(const std::string& enrolment_number, const dataserver::DateTime& punch,
                         const std::string& device_number) {
  char time[32];
  std::snprintf(time, sizeof time, "%04d-%02d-%02d %02d:%02d:%02d", punch.year, punch.month,
                punch.day, punch.hour, punch.minute, punch.second);
  // Escaping comes before padding so that the width counts what is written: a tab between 1 and 2
  // gives the six characters 1\x092, hence three blanks.
  std::string line = PadLeft(CardNumberText(enrolment_number), kEnrolmentWidth);
  line.append("\t").append(time).append("\t").append(device_number);
  return line;
}

std::string TextCopyFolder(const std::string& program_folder) {
  return program_folder + "Rec" + platform::kPathSeparator;
}

std::string TextCopyPath(const std::string& folder, const std::string& device_number,
                         const platform::LocalDateTime& now) {
  char stamp[32];
  // Two copies for one device within the same minute get the same path, and WriteTextCopy then
  // replaces the first.
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d", now.year, now.month, now.day, now.hour,
                now.minute);
  return folder + device_number + "-" + stamp + ".dat";
}

void WriteTextCopy(const std::string& folder, const std::string& path,
                   const std::vector<std::string>& lines) {
  if (std::error_code reason; !platform::CreateDirectories(folder, &reason))
    throw TextCopyError("cannot create the folder " + folder + ": " + platform::ErrorText(reason));
  // Two extra bytes per line for CR LF; the sum is the exact UTF-8 size, so the appends below need
  // no reallocation.
  std::size_t size = 0;
  for (const auto& line : lines) size += line.size() + 2;
  std::string text;
  text.reserve(size);
  for (const auto& line : lines) text.append(line).append("\r\n");
  try {
    platform::WriteFileDurably(path, platform::Utf8ToAnsi(text));
  } catch (const platform::DurableWriteError& e) {
    // Rethrown as TextCopyError, so callers handle one type for both folder and write failures.
    throw TextCopyError(std::string("cannot write the text copy ") + e.what());
  }
}

}  // namespace attendance
