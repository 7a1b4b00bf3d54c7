// The text copy of one terminal's download under Rec below the program folder: its name, its
// lines and its durable write.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "dataserver/wire/value.h"
#include "platform/local_time.h"

namespace attendance {

// The enrolment number's column in a text copy line.
inline constexpr std::size_t kEnrolmentWidth = 9;

// The text copy could not be written; nothing was cleared on the terminal.
class TextCopyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `text` preceded by (width minus its length) blanks, none when it is as long or longer. The
// length is counted in bytes of the ANSI code page, where the text copy is written.
std::string PadLeft(const std::string& text, std::size_t width);

// The enrolment number as the text copy shows it and the store receives it: each character below
// 0x20 written as \xNN, so that a record keeps to its one line and its columns.
std::string CardNumberText(std::string_view enrolment_number);

// CardNumberText of the enrolment number right-aligned to 9, a TAB, "yyyy-mm-dd hh:mm:ss", a TAB,
// the device number text.
std::string TextCopyLine(const std::string& enrolment_number, const dataserver::DateTime& punch,
                         const std::string& device_number);

// The folder Rec below the program folder (which ends in the path separator), with a separator.
std::string TextCopyFolder(const std::string& program_folder);
// Folder, device number text, "-", YYYYMMDDHHMM of `now`, ".dat".
std::string TextCopyPath(const std::string& folder, const std::string& device_number,
                         const platform::LocalDateTime& now);

// Writes the lines, each ended by CR LF, in the ANSI code page, replacing a file of the same
// name, and flushes them to the disk before returning. Creates the folder when it is missing.
// Throws TextCopyError.
void WriteTextCopy(const std::string& folder, const std::string& path,
                   const std::vector<std::string>& lines);

}  // namespace attendance
