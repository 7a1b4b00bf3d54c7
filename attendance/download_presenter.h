// The download cycle: the due terminal's punches read, stored, copied to Rec and cleared, the
// download recorded; the presenter behind the download windows of both download programs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "attendance/data_module.h"
#include "attendance/download_policy.h"
#include "attendance/download_view.h"
#include "attendance/punch_saving.h"
#include "attendance/record_store.h"
#include "attendance/terminal/attendance_terminal.h"

namespace attendance {

// The counters of the last cycle's device, as its SYSLOG summary reports them.
struct CycleCounts {
  std::int32_t correct = 0;
  std::int32_t error = 0;
  std::int32_t device_records = 0;  // the terminal's count as read (the summary's copy)
};

// How one due device's download ended, for the parallel mode's tick summary.
struct DeviceOutcome {
  bool done = false;        // every record read and the terminal cleared
  std::int32_t stored = 0;  // punches stored correctly (CorrectCount)
};

// Everything runs on the caller's thread (the window's or the service's), one cycle at a time.
// The parallel mode gives each worker a presenter of its own.
class DownloadPresenter {
 public:
  // A due-device row as the cycle reads it.
  struct DueDevice {
    std::int32_t mac001 = 0;
    std::string number;               // MAC002 as text
    std::int32_t machine_number = 0;  // MAC002 as integer
    std::string link_type;
    std::string address;
    std::int32_t port = 0;
    std::string kind;  // MAC009

    bool operator==(const DueDevice&) const = default;
  };

  // `program_folder` ends in the path separator; the text copies go to Rec below it.
  DownloadPresenter(DataModule& dm, RecordStore& store, AttendanceTerminal& terminal,
                    DownloadView& view, RecordList& records, DownloadClock& clock,
                    std::string program_folder, CyclePolicy policy);

  // One download cycle, from the timer or the button. It raises nothing: an error ends the cycle
  // with one log line, the terminal enabled and disconnected, the database link closed and the
  // timer and button enabled again. Punches stored so far stay stored; the terminal keeps its
  // records, which its next download reads again.
  void RunCycle();

  // The parallel mode's two halves of a cycle. Every device due now, in the view's order; none
  // after an error, which is logged and recovered from as in RunCycle.
  std::vector<DueDevice> SelectDueDevices();
  // One device's handling as RunCycle does it for the device it selected, with the same recovery
  // from an error; the link to the server is opened first when it is down (a worker's own).
  // Raises nothing. Leaves the timer and button alone but for an error's recovery.
  DeviceOutcome DownloadDevice(const DueDevice& device);

  // Opens the link to one terminal by its connection type ("RS232/RS485", "TCP/IP", "USB",
  // compared exactly); false for another type or a terminal that does not answer.
  bool ConnectDevice(const std::string& link_type, std::int32_t machine_number,
                     const std::string& address, std::int32_t port);
  // MAC004 of the device row, "01" when there is none.
  std::string GetDeviceMac004(const std::string& device_number);

  const CycleCounts& LastCounts() const { return counts_; }

  // A device row of a select of the due-device columns.
  static DueDevice ReadDueDevice(const DbQuery& query);

  // Tells, by its text copy line, a punch stored already by other means (live): the download
  // does not store it again and counts it as correct. None: every punch is stored.
  using StoredElsewhere = std::function<bool(const std::string& line)>;
  void SetStoredElsewhere(StoredElsewhere stored) { stored_elsewhere_ = std::move(stored); }

 private:
  void ResetCounts();
  // Logs the error that ended a cycle, the text after the time text (beginning with a blank).
  void LogError(std::string_view text);

  void DownloadDueTerminal();
  void HandleDevice(const DueDevice& device);
  void DownloadTerminal(const DueDevice& device);
  void ReadRecords(const DueDevice& device, const std::string& mac004);
  // Stores one punch with a non-blank enrolment number and adds its line; true when it counts
  // as correct.
  bool StorePunch(const DueDevice& device, const std::string& enrolment_number,
                  const dataserver::DateTime& punch, const std::string& mac004);
  void Count(bool correct);
  void Recalculate();
  void Recover(const std::string& error);
  void SetControlsEnabled(bool enabled);
  void Log(std::string_view text);
  std::string NowText();
  std::string Summary(std::int32_t machine_number);

  DataModule& dm_;
  RecordStore& store_;
  AttendanceTerminal& terminal_;
  DownloadView& view_;
  RecordList& records_;
  DownloadClock& clock_;
  std::string program_folder_;
  CyclePolicy policy_;

  CycleCounts counts_;
  std::int32_t device_record_count_ = 0;  // DeviceRecordCount: 0 again after a clear
  std::string ok_flag_;
  bool device_done_ = false;  // the completion line was logged for the device
  // What an error in the middle must undo on the terminal.
  bool terminal_linked_ = false;
  bool terminal_disabled_ = false;
  std::int32_t linked_machine_ = 0;
  StoredElsewhere stored_elsewhere_;
};

}  // namespace attendance
