// The record store of the download programs: punches, device rows and SYSLOG rows written through
// the data module's stored-procedure component and query, and the program-wide user values.
#pragma once

#include <cstdint>
#include <string>

#include "attendance/data_module.h"
#include "dataserver/wire/value.h"

namespace attendance {

// Program-wide user values; only SysUserName reaches the database (SYSLOG.LOG002).
struct SysUserValues {
  std::string SysCompanyCode;
  std::string SysCompanyName;
  std::string SysUserCode;
  std::string SysLoginName;
  std::string SysUserName;
  std::string SysCurCompanyCode;
  std::string SysCurCompanyName;
};

// The values every download program sets at start.
SysUserValues StartUserValues();

// saveTIMCDA's input values; the defaults are what the download cycle sends.
struct AttendancePunch {
  std::int32_t saveclass = 0;
  std::int32_t CDA001 = 0;
  dataserver::DateTime CDA002;  // punch time
  std::string CDA003 = "2";
  std::string CDA004 = "01";
  std::string CDA005;  // device number text (MAC002)
  std::string CDA006;
  std::int32_t CDA007 = 0;
  std::string Cardno;  // enrolment number
  std::string okdata = "0";
  std::string errorcode;
};

struct AttendancePunchOutputs {
  std::string okdata;  // "1": stored
  std::string errorcode;
};

// saveDINCDA's input values; the defaults are what the download cycle sends.
struct DiningPunch {
  std::int32_t saveclass = 0;
  std::int32_t CDA001 = 0;
  dataserver::DateTime CDA002;  // punch time
  std::string CDA003 = "2";
  std::string CDA004 = "01";  // MAC004 of the device row
  std::string CDA005;         // device number text (MAC002)
  std::string CDA006;
  std::int32_t CDA007 = 0;
  std::string CDA008;  // enrolment number
  std::string CDA009 = "3";
  dataserver::DateTime CDA010;  // today, 00:00:00
  std::int32_t CDA011 = 0;
  std::string CDA012 = "0";
  std::string errorcode;
};

// saveTIMMAC's input values; the defaults are what the download cycle sends.
struct DeviceRow {
  std::int32_t saveclass = 4;
  std::int32_t MAC001 = 0;  // MAC001 of the due device
  std::string MAC002, MAC003, MAC004;
  dataserver::DateTime MAC005;  // now
  dataserver::DateTime MAC006;  // now, taken separately
  std::string MAC007;
  std::string MAC008 = "0";
  std::string MAC009;  // MAC009 of the due device
  std::int32_t MAC010 = 0;
  std::int32_t MAC011 = 0;
  std::string MAC012 = "0";
  std::string MAC013, MAC014, MAC015, MAC016, MAC017, MAC018;
  std::string errorcode;
};

// Nothing here checks a result or catches an error: RemoteDataError reaches the caller.
class RecordStore {
 public:
  RecordStore(TdllDM& dm, const SysUserValues& user) : dm_(dm), user_(user) {}

  AttendancePunchOutputs SaveAttendancePunch(const AttendancePunch& punch);
  // Returns @errorcode; a dining punch has no success text.
  std::string SaveDiningPunch(const DiningPunch& punch);
  // Returns @errorcode.
  std::string SaveDeviceRow(const DeviceRow& row);
  // One SYSLOG row. `code` must be a decimal 32-bit integer, else std::invalid_argument is
  // thrown before anything is sent.
  void WriteSysLog(const std::string& message, const std::string& code);
  // MAC004 of the device row with this device number, "01" when there is none.
  std::string GetDeviceMac004(const std::string& device_number);

 private:
  // Sets the procedure (its parameter list is kept by the connection between calls), sets the
  // values in the given order, executes.
  void Call(const std::string& procedure, const std::vector<dataserver::Param>& values);

  TdllDM& dm_;
  const SysUserValues& user_;
};

}  // namespace attendance
