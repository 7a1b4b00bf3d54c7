// ANSI code page conversion through iconv, with the code page taken from HRM_ANSI_CODEPAGE.
#include <errno.h>
#include <iconv.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "platform/codepage.h"

namespace platform {
namespace {

std::string AnsiCodePageName() {
  const char* name = std::getenv("HRM_ANSI_CODEPAGE");
  return name && *name ? name : "GBK";
}

class Iconv {
 public:
  Iconv(const std::string& to, const std::string& from)
      : cd_(iconv_open(to.c_str(), from.c_str())) {
    if (cd_ == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error("code page conversion " + from + " -> " + to + " is not available");
  }
  ~Iconv() { iconv_close(cd_); }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;

  iconv_t Handle() const { return cd_; }

  // Converts `in`; an input unit that cannot be converted is skipped (`skip` bytes) and `bad` is
  // written in its place.
  std::string Run(std::string_view in, size_t skip, std::string_view bad) {
    std::string out;
    char buffer[4096];
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    while (left > 0) {
      char* dst = buffer;
      size_t room = sizeof buffer;
      const size_t rc = iconv(cd_, &src, &left, &dst, &room);
      out.append(buffer, dst - buffer);
      if (rc != static_cast<size_t>(-1)) break;
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL (truncated sequence at the end): replace one unit and go on.
      const size_t step = left < skip ? left : skip;
      src += step;
      left -= step;
      out.append(bad);
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
  }

 private:
  iconv_t cd_;
};

}  // namespace

std::u16string AnsiToUtf16(std::string_view ansi) {
  Iconv cv("UTF-16LE", AnsiCodePageName());
  const char16_t replacement = u'\uFFFD';
  const std::string bytes =
      cv.Run(ansi, 1, std::string_view(reinterpret_cast<const char*>(&replacement), 2));
  std::u16string out(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                   static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  return out;
}

std::size_t AnsiCharLength(std::string_view ansi) {
  // No code page in use has characters of more than four bytes (GB18030's longest).
  constexpr std::size_t kLongest = 4;
  Iconv cv("UTF-16LE", AnsiCodePageName());
  for (std::size_t length = 1; length <= kLongest && length <= ansi.size(); ++length) {
    char* src = const_cast<char*>(ansi.data());
    size_t left = length;
    char buffer[16];
    char* dst = buffer;
    size_t room = sizeof buffer;
    iconv(cv.Handle(), nullptr, nullptr, nullptr, nullptr);
    if (iconv(cv.Handle(), &src, &left, &dst, &room) != static_cast<size_t>(-1) && left == 0)
      return length;
  }
  return 0;
}

std::string Utf16ToAnsi(std::u16string_view utf16) {
  Iconv cv(AnsiCodePageName(), "UTF-16LE");
  std::string bytes;
  bytes.reserve(utf16.size() * 2);
  for (char16_t u : utf16) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  return cv.Run(bytes, 2, "?");
}

}  // namespace platform
