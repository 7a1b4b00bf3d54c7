// The SQL texts the download programs send, each exactly as the server receives it.
#pragma once

#include <string>
#include <string_view>

namespace attendance::sql {

// The start-up probe of the link (one trailing space).
inline constexpr std::string_view kProbe = "Select 1 ";

// The device due this minute: its schedule MAC007 holds the server's HH:MM (one trailing space).
inline constexpr std::string_view kDueDevice =
    "select top 1 MAC001,MAC002,MAC004,MAC008,MAC009,MAC010,MAC011,MAC012_Name,MAC013,MAC015 "
    "from vTIMMAC where charindex(CONVERT(char(5),getdate(),108),MAC007)>0 ";

// Every device due this minute, in the view's order (the parallel mode's tick): the select above
// without its "top 1 ", so both take their rows by the same condition.
inline std::string DueDevices() {
  constexpr std::string_view kTopOne = "top 1 ";
  std::string text(kDueDevice);
  return text.erase(text.find(kTopOne), kTopOne.size());
}

// Every device row with the columns of the select above, whatever its schedule (the live mode
// follows the terminal list): that select without its "top 1 " and its condition.
inline std::string AllDevices() {
  std::string text = DueDevices();
  return text.erase(text.find("where "));
}

// MAC004 of a device row. The device number is bound as text, never pasted into the statement:
// the same comparison as the quoted literal it replaces, and a quote in it cannot change the SQL.
inline constexpr std::string_view kDeviceMac004 =
    "Select top 1 MAC004 from TIMMAC where MAC002=:MAC002";

inline constexpr std::string_view kInsertSysLog =
    "Insert into SYSLOG(LOG002,LOG004,LOG005,LOG006,LOG007) "
    "Values(:LOG002,:LOG004,:LOG005,:LOG006,:LOG007)";

// The attendance recalculation (one trailing space).
inline constexpr std::string_view kRecalculate = "Exec AutoCalEmpKQ ";

}  // namespace attendance::sql
