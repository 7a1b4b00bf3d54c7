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
#include "attendance/punch_window.h"
#include "attendance/record_store.h"
#include "attendance/terminal/attendance_terminal.h"

namespace attendance {

// One device's download: its counters as its SYSLOG summary reports them, the answer to its last
// punch, how it ended and its record list. Each download starts from a value of its own.
struct DeviceDownload {
  std::int32_t CorrectCount = 0;
  std::int32_t ErrorCount = 0;
  std::int32_t DeviceRecordCount = 0;  // the terminal's count as read
  std::string OkFlag;
  bool done = false;  // every record read and the terminal cleared
  // memoGLog: the lines read, both the count of records taken off the terminal and the content
  // of the text copy.
  MemoryRecordList memoGLog;

  void Count(bool correct) { ++(correct ? CorrectCount : ErrorCount); }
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
  DownloadPresenter(TdllDM& dm, RecordStore& store, AttendanceTerminal& terminal,
                    DownloadView& view, DownloadClock& clock, std::string program_folder,
                    CyclePolicy policy);

  // One download cycle, from the timer or the button. It raises nothing: an error ends the cycle
  // with one log line, the terminal enabled and disconnected, the database link closed and the
  // timer and button enabled again. Punches stored so far stay stored; the terminal keeps its
  // records, which its next download reads again. So it does after the view's stop request,
  // which ends the reading between two records: the download is logged as failed, never cleared.
  void RunCycle();

  // The parallel mode's two halves of a cycle. Every device due now, in the view's order; none
  // after an error, which is logged and recovered from as in RunCycle.
  std::vector<DueDevice> SelectDueDevices();
  // One device's handling as RunCycle does it for the device it selected, with the same recovery
  // from an error; the link to the server is opened first when it is down (a worker's own).
  // Raises nothing. Leaves the timer and button alone but for an error's recovery. An error's
  // download comes back not done, with what it counted before the error. The result is
  // LastDownload().
  const DeviceDownload& DownloadDevice(const DueDevice& device);

  // Opens the link to one terminal by its connection type ("RS232/RS485", "TCP/IP", "USB",
  // compared exactly); false for another type or a terminal that does not answer.
  bool ConnectDevice(const std::string& link_type, std::int32_t machine_number,
                     const std::string& address, std::int32_t port);
  // MAC004 of the device row, "01" when there is none.
  std::string GetDeviceMac004(const std::string& device_number);

  // The last device's download, as far as it went; an empty one when none was due.
  const DeviceDownload& LastDownload() const { return last_; }

  // A device row of a select of the due-device columns.
  static DueDevice ReadDueDevice(const DbQuery& query);

  // Tells, by its text copy line, a punch stored already by other means (live): the download
  // does not store it again and counts it as correct. None: every punch is stored.
  using StoredElsewhere = std::function<bool(const std::string& line)>;
  void SetStoredElsewhere(StoredElsewhere stored) { stored_elsewhere_ = std::move(stored); }

 private:
  // Logs the error that ended a cycle, the text after the time text (beginning with a blank).
  void LogError(std::string_view text);

  void DownloadDueTerminal();
  // The one device's download both modes run; what it did so far is in `download` when it raises.
  void HandleDevice(const DueDevice& device, DeviceDownload& download);
  void DownloadTerminal(const DueDevice& device, DeviceDownload& download);
  void ReadRecords(const DueDevice& device, const std::string& mac004, DeviceDownload& download);
  // Sends one punch with a non-blank enrolment number through the window, its line to be added
  // when it is answered.
  void StorePunch(PunchWindow& window, const DueDevice& device, const std::string& enrolment_number,
                  const dataserver::DateTime& punch, const std::string& mac004);
  // One punch answered, in the order read: OkFlag, its line, its count.
  static void Settle(const PunchWindow::Settled& settled, DeviceDownload& download);
  void Recalculate();
  void Recover(const std::string& error);
  void SetControlsEnabled(bool enabled);
  void Log(std::string_view text);
  std::string NowText();
  std::string Summary(std::int32_t machine_number, const DeviceDownload& download);

  TdllDM& dm_;
  RecordStore& store_;
  AttendanceTerminal& terminal_;
  DownloadView& view_;
  DownloadClock& clock_;
  std::string program_folder_;
  CyclePolicy policy_;

  DeviceDownload last_;
  // What an error in the middle must undo on the terminal.
  bool terminal_linked_ = false;
  bool terminal_disabled_ = false;
  std::int32_t linked_machine_ = 0;
  StoredElsewhere stored_elsewhere_;
};

}  // namespace attendance
