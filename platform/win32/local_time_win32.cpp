// Local time from GetLocalTime; the text through the user's locale date and time formats.
#include <windows.h>

#include <string>

#include "platform/local_time.h"
#include "platform/win32/wide_text.h"

namespace platform {
namespace {

// Takes the current local time apart into plain numbers and turns such numbers back into text.
// LocalNow drops the weekday and the milliseconds; ShortDateLongTime has the user's locale format
// date and time separately and joins the two as UTF-8 with a space.
std::string Utf8(const wchar_t* text) {
  const std::wstring wide(text);
  return win32::Narrow(wide);
}

}  // namespace

LocalDateTime LocalNow() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

std::string ShortDateLongTime(const LocalDateTime& time) {
  // The weekday stays 0; GetDateFormatEx works it out from the date.
  SYSTEMTIME parts{};
  parts.wYear = static_cast<WORD>(time.year);
  parts.wMonth = static_cast<WORD>(time.month);
  parts.wDay = static_cast<WORD>(time.day);
  parts.wHour = static_cast<WORD>(time.hour);
  parts.wMinute = static_cast<WORD>(time.minute);
  parts.wSecond = static_cast<WORD>(time.second);
  // Both start empty, so a call that refuses its input, such as month 13, leaves an empty string
  // and not unset memory.
  wchar_t date[128] = L"";
  wchar_t clock[128] = L"";
  GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &parts, nullptr, date, 128, nullptr);
  GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &parts, nullptr, clock, 128);
  return Utf8(date) + " " + Utf8(clock);
}

}  // namespace platform
