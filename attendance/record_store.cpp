// The stored-procedure calls and the SYSLOG insert of the download programs.
#include "attendance/record_store.h"

#include <charconv>
#include <stdexcept>

#include "attendance/attendance_texts.h"
#include "attendance/download_sql.h"

namespace attendance {
namespace {

dataserver::Value Integer(std::int32_t value) {
  // Widened to 64 bits, the integer type a Value is given here.
  return std::int64_t{value};
}

// A decimal 32-bit integer: an optional minus sign and digits, nothing else.
std::int32_t ParseDecimal(const std::string& text) {
  std::int32_t value = 0;
  const char* end = text.data() + text.size();
  // from_chars takes no leading space or plus sign and ignores the locale. "-5" gives -5; "12x"
  // stops at the x, so stop differs from end; "2147483648" sets error as out of range.
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end) {
    throw std::invalid_argument("SYSLOG code '" + text + "' is not a decimal integer");
  }
  return value;
}

}  // namespace

SysUserValues StartUserValues() {
  // The values are matched to SysUserValues by position. All seven fields are strings, so a
  // swapped pair would compile unnoticed; keep the order of the struct.
  return {std::string(texts::kSysCompanyCode),   std::string(texts::kSysCompanyName),
          std::string(texts::kSysUserCode),      std::string(texts::kSysLoginName),
          std::string(texts::kSysUserName),      std::string(texts::kSysCurCompanyCode),
          std::string(texts::kSysCurCompanyName)};
}

void RecordStore::Call(const std::string& procedure, const std::vector<dataserver::Param>& values) {
  DbProcedure& proc = dm_.adoSProc();
  proc.SetProcedureName(procedure);
  for (const auto& value : values) proc.SetParam(value.name, value.value);
  proc.ExecProc();
}

AttendancePunchOutputs RecordStore::SaveAttendancePunch(const AttendancePunch& punch) {
  Call("saveTIMCDA", {{"@saveclass", Integer(punch.saveclass)},
                      {"@CDA001", Integer(punch.CDA001)},
                      {"@CDA002", punch.CDA002},
                      {"@CDA003", punch.CDA003},
                      {"@CDA004", punch.CDA004},
                      {"@CDA005", punch.CDA005},
                      {"@CDA006", punch.CDA006},
                      {"@CDA007", Integer(punch.CDA007)},
                      {"@Cardno", punch.Cardno},
                      {"@okdata", punch.okdata},
                      {"@errorcode", punch.errorcode}});
  return {dm_.adoSProc().ParamAsString("@okdata"), dm_.adoSProc().ParamAsString("@errorcode")};
}

std::string RecordStore::SaveDiningPunch(const DiningPunch& punch) {
  Call("saveDINCDA", {{"@saveclass", Integer(punch.saveclass)},
                      {"@CDA001", Integer(punch.CDA001)},
                      {"@CDA002", punch.CDA002},
                      {"@CDA003", punch.CDA003},
                      {"@CDA004", punch.CDA004},
                      {"@CDA005", punch.CDA005},
                      {"@CDA006", punch.CDA006},
                      {"@CDA007", Integer(punch.CDA007)},
                      {"@CDA008", punch.CDA008},
                      {"@CDA009", punch.CDA009},
                      {"@CDA010", punch.CDA010},
                      {"@CDA011", Integer(punch.CDA011)},
                      {"@CDA012", punch.CDA012},
                      {"@errorcode", punch.errorcode}});
  return dm_.adoSProc().ParamAsString("@errorcode");
}

std::string RecordStore::SaveDeviceRow(const DeviceRow& row) {
  Call("saveTIMMAC", {{"@saveclass", Integer(row.saveclass)},
                      {"@MAC001", Integer(row.MAC001)},
                      {"@MAC002", row.MAC002},
                      {"@MAC003", row.MAC003},
                      {"@MAC004", row.MAC004},
                      {"@MAC005", row.MAC005},
                      {"@MAC006", row.MAC006},
                      {"@MAC007", row.MAC007},
                      {"@MAC008", row.MAC008},
                      {"@MAC009", row.MAC009},
                      {"@MAC010", Integer(row.MAC010)},
                      {"@MAC011", Integer(row.MAC011)},
                      {"@MAC012", row.MAC012},
                      {"@MAC013", row.MAC013},
                      {"@MAC014", row.MAC014},
                      {"@MAC015", row.MAC015},
                      {"@MAC016", row.MAC016},
                      {"@MAC017", row.MAC017},
                      {"@MAC018", row.MAC018},
                      {"@errorcode", row.errorcode}});
  return dm_.adoSProc().ParamAsString("@errorcode");
}

void RecordStore::WriteSysLog(const std::string& message, const std::string& code) {
  const std::int32_t code_number = ParseDecimal(code);
  DbQuery& query = dm_.qryCom();
  query.Close();
  query.SetSQL(std::string(sql::kInsertSysLog));
  query.SetParam("LOG002", user_.SysUserName);
  query.SetParam("LOG004", message);
  query.SetParam("LOG005", Integer(code_number));
  query.SetParam("LOG006", std::string());
  query.SetParam("LOG007", std::string());
  query.ExecSQL();
}

std::string RecordStore::GetDeviceMac004(const std::string& device_number) {
  DbQuery& query = dm_.qryCom();
  query.Close();
  query.SetSQL(std::string(sql::kDeviceMac004));
  query.SetParam("MAC002", device_number);
  query.Open();
  std::string mac004 = query.IsEmpty() ? "01" : query.FieldAsString("MAC004");
  query.Close();
  return mac004;
}

}  // namespace attendance
