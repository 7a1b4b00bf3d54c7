// One terminal record into the HRM database, as every download stores it: the punch time made a
// date, saveTIMCDA (or saveDINCDA for a dining terminal) with the cycle's values.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "attendance/record_store.h"
#include "attendance/terminal/attendance_terminal.h"
#include "dataserver/wire/value.h"
#include "platform/local_time.h"

namespace attendance {

// A record whose six date and time parts make no date; it ends the cycle like any other error.
class PunchTimeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The record's time as a date; of each part only the low 16 bits count, as the terminal's words
// are read. Throws PunchTimeError naming the terminal for a time that makes no date.
dataserver::DateTime PunchDateTime(const PunchTime& parts, std::int32_t machine_number);

// The device a punch came from, as its row gives it.
struct PunchDevice {
  std::string number;  // MAC002 as text
  std::string kind;    // MAC009
  std::string mac004;  // MAC004 of the device row
};

// What the store answered.
struct PunchSaved {
  bool correct = false;  // counts as correct in the SYSLOG text
  std::string ok_flag;   // saveTIMCDA's okdata; empty for a dining punch
};

// The save procedures' values of one punch with a non-blank enrolment number; `today` gives a
// dining punch its date.
AttendancePunch AttendanceRecord(const PunchDevice& device, const std::string& enrolment_number,
                                 const dataserver::DateTime& punch);
DiningPunch DiningRecord(const PunchDevice& device, const std::string& enrolment_number,
                         const dataserver::DateTime& punch, const platform::LocalDateTime& today);

// Stores one punch with a non-blank enrolment number; `today` gives a dining punch its date. The
// store's errors reach the caller.
PunchSaved SavePunch(RecordStore& store, const PunchDevice& device,
                     const std::string& enrolment_number, const dataserver::DateTime& punch,
                     const platform::LocalDateTime& today);

}  // namespace attendance
