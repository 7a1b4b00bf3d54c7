// The per-record store of the downloads: the punch date and the save procedures' values.
#include "attendance/punch_saving.h"

#include "attendance/attendance_texts.h"

namespace attendance {
namespace {

int Low16(std::int32_t value) {
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFFu);
}

}  // namespace

dataserver::DateTime PunchDateTime(const PunchTime& parts, std::int32_t machine_number) {
  const dataserver::DateTime time{Low16(parts.year),
                                  Low16(parts.month),
                                  Low16(parts.day),
                                  Low16(parts.hour),
                                  Low16(parts.minute),
                                  Low16(parts.second),
                                  0};
  if (!time.IsValid()) {
    throw PunchTimeError("terminal " + std::to_string(machine_number) +
                         " delivered an impossible punch time " + std::to_string(time.year) + "-" +
                         std::to_string(time.month) + "-" + std::to_string(time.day) + " " +
                         std::to_string(time.hour) + ":" + std::to_string(time.minute) + ":" +
                         std::to_string(time.second));
  }
  return time;
}

AttendancePunch AttendanceRecord(const PunchDevice& device, const std::string& enrolment_number,
                                 const dataserver::DateTime& punch) {
  AttendancePunch record;
  record.CDA002 = punch;
  record.CDA005 = device.number;
  record.Cardno = enrolment_number;
  return record;
}

DiningPunch DiningRecord(const PunchDevice& device, const std::string& enrolment_number,
                         const dataserver::DateTime& punch, const platform::LocalDateTime& today) {
  DiningPunch record;
  record.CDA002 = punch;
  record.CDA004 = device.mac004;
  record.CDA005 = device.number;
  record.CDA008 = enrolment_number;
  record.CDA010 = {today.year, today.month, today.day, 0, 0, 0, 0};
  return record;
}

PunchSaved SavePunch(RecordStore& store, const PunchDevice& device,
                     const std::string& enrolment_number, const dataserver::DateTime& punch,
                     const platform::LocalDateTime& today) {
  if (device.kind != texts::kDiningTerminal) {
    PunchSaved saved;
    saved.ok_flag =
        store.SaveAttendancePunch(AttendanceRecord(device, enrolment_number, punch)).okdata;
    saved.correct = saved.ok_flag == texts::kPunchStored;
    return saved;
  }
  // saveDINCDA answers no success text: a dining punch the database took without an error counts
  // as correct.
  static_cast<void>(store.SaveDiningPunch(DiningRecord(device, enrolment_number, punch, today)));
  return {true, {}};
}

}  // namespace attendance
