// The download cycle of both download programs, their differences taken from the policy.
#include "attendance/download_presenter.h"

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>

#include "attendance/attendance_texts.h"
#include "attendance/download_sql.h"
#include "attendance/punch_saving.h"
#include "attendance/text_copy.h"
#include "platform/plain_text.h"

namespace attendance {
namespace {

// Waits that keep the window answering between the terminal and the database work.
constexpr int kPumpingMilliseconds = 200;

// The pieces one after another (one allocation, and no chain of temporaries).
std::string Join(std::initializer_list<std::string_view> pieces) {
  std::size_t size = 0;
  for (const auto piece : pieces) size += piece.size();
  std::string text;
  text.reserve(size);
  for (const auto piece : pieces) text.append(piece);
  return text;
}

dataserver::DateTime ToDateTime(const platform::LocalDateTime& t) {
  return {t.year, t.month, t.day, t.hour, t.minute, t.second, 0};
}

}  // namespace

DownloadPresenter::DownloadPresenter(TdllDM& dm, RecordStore& store, AttendanceTerminal& terminal,
                                     DownloadView& view, DownloadClock& clock,
                                     std::string program_folder, CyclePolicy policy)
    : dm_(dm),
      store_(store),
      terminal_(terminal),
      view_(view),
      clock_(clock),
      program_folder_(std::move(program_folder)),
      policy_(policy) {}

void DownloadPresenter::RunCycle() {
  // Cleared outside the try, so that Recover acts only on a link opened during this cycle and not
  // on one left marked by an earlier run.
  terminal_linked_ = false;
  terminal_disabled_ = false;
  try {
    DownloadDueTerminal();
  } catch (const std::exception& e) {
    Recover(e.what());
  }
}

std::vector<DownloadPresenter::DueDevice> DownloadPresenter::SelectDueDevices() {
  terminal_linked_ = false;
  terminal_disabled_ = false;
  std::vector<DueDevice> devices;
  try {
    DbQuery& query = dm_.qryCom_AutoQry();
    query.Close();
    query.SetSQL(sql::DueDevices());
    query.Open();
    for (; !query.Eof(); query.Next()) devices.push_back(ReadDueDevice(query));
    query.Close();
  } catch (const std::exception& e) {
    Recover(e.what());
    devices.clear();
  }
  return devices;
}

const DeviceDownload& DownloadPresenter::DownloadDevice(const DueDevice& device) {
  terminal_linked_ = false;
  terminal_disabled_ = false;
  last_ = {};
  try {
    if (!dm_.adoCon().Connected()) dm_.ConnectDatabase();
    HandleDevice(device, last_);
  } catch (const std::exception& e) {
    Recover(e.what());
    last_.done = false;
  }
  return last_;
}

DownloadPresenter::DueDevice DownloadPresenter::ReadDueDevice(const DbQuery& query) {
  DueDevice device;
  device.mac001 = query.FieldAsInteger("MAC001");
  device.number = query.FieldAsString("MAC002");
  // The same column is read twice: the text goes into log lines, file names and stored punches,
  // the integer into the terminal calls and the summary.
  device.machine_number = query.FieldAsInteger("MAC002");
  device.link_type = query.FieldAsString("MAC012_Name");
  device.address = query.FieldAsString("MAC013");
  device.port = query.FieldAsInteger("MAC010");
  device.kind = query.FieldAsString("MAC009");
  return device;
}

void DownloadPresenter::DownloadDueTerminal() {
  if (policy_.disables_before_select) SetControlsEnabled(false);
  last_ = {};
  if (policy_.connects_before_select && !dm_.adoCon().Connected()) {
    dm_.ConnectDatabase();
    if (!dm_.adoCon().Connected()) {
      SetControlsEnabled(true);
      return;
    }
  }
  DbQuery& query = dm_.qryCom_AutoQry();
  query.Close();
  query.SetSQL(std::string(sql::kDueDevice));
  query.Open();
  if (query.IsEmpty()) {
    query.Close();
    // The service never disabled its timer and keeps its link: nothing is left to do.
    if (!policy_.disables_before_select) return;
  } else {
    if (!policy_.disables_before_select) SetControlsEnabled(false);
    const DueDevice device = ReadDueDevice(query);
    query.Close();
    HandleDevice(device, last_);
  }
  if (policy_.waits) view_.DelayPumping(kPumpingMilliseconds);
  if (policy_.recalculates && last_.CorrectCount > 0) Recalculate();
  if (policy_.closes_link) dm_.adoCon().Close();
  SetControlsEnabled(true);
}

void DownloadPresenter::HandleDevice(const DueDevice& device, DeviceDownload& download) {
  if (ConnectDevice(device.link_type, device.machine_number, device.address, device.port)) {
    DownloadTerminal(device, download);
  } else {
    Log(Join({texts::kLogMachine, device.number, texts::kLogUnreachableAfter}));
  }
  // Recorded whether or not the terminal was reached; the procedure's answer is not used.
  DeviceRow row;
  row.MAC001 = device.mac001;
  row.MAC005 = ToDateTime(clock_.Now());
  row.MAC006 = ToDateTime(clock_.Now());
  row.MAC009 = device.kind;
  static_cast<void>(store_.SaveDeviceRow(row));
  store_.WriteSysLog(Summary(device.machine_number, download),
                     std::string(texts::kSysLogDownloadCode));
}

void DownloadPresenter::DownloadTerminal(const DueDevice& device, DeviceDownload& download) {
  const std::int32_t machine = device.machine_number;
  Log(Join({texts::kLogStartBefore, device.number, texts::kLogStartAfter}));
  terminal_disabled_ = true;
  terminal_.SetEnabled(machine, false);
  const std::string mac004 = GetDeviceMac004(device.number);
  download.DeviceRecordCount = terminal_.RecordCount(machine).value_or(0);
  if (download.DeviceRecordCount > 0 && terminal_.LoadRecords(machine)) {
    const std::string folder = TextCopyFolder(program_folder_);
    const std::string path = TextCopyPath(folder, device.number, clock_.Now());
    ReadRecords(device, mac004, download);
    // On the disk before the terminal may be cleared: a power cut in between loses no punch.
    WriteTextCopy(folder, path, download.memoGLog.Lines());
  }
  // A stopped download may have left records unread: only a whole one clears.
  const bool whole =
      !view_.StopRequested() &&
      static_cast<std::int64_t>(download.memoGLog.Count()) == download.DeviceRecordCount;
  if (whole) {
    terminal_.ClearRecords(machine);
    Log(Join({texts::kLogMachine, device.number, texts::kLogCompleteAfter,
              std::to_string(download.DeviceRecordCount),
              policy_.completion_ellipsis ? texts::kEllipsis : std::string_view()}));
    download.done = true;
  } else {
    Log(Join({texts::kLogMachine, device.number, texts::kLogIncompleteAfter}));
  }
  terminal_.FinishDownload(machine);
  terminal_.SetEnabled(machine, true);
  terminal_disabled_ = false;
  terminal_.Close();
  terminal_linked_ = false;
  if (policy_.waits) view_.DelayPumping(kPumpingMilliseconds);
}

void DownloadPresenter::ReadRecords(const DueDevice& device, const std::string& mac004,
                                    DeviceDownload& download) {
  const std::int32_t machine = device.machine_number;
  PunchWindow window(
      store_, [&download](const PunchWindow::Settled& settled) { Settle(settled, download); });
  while (true) {
    // Between records, so that a stop ends even a long store within a moment: nothing more is
    // sent, the punches in flight are settled below, and the terminal is not cleared.
    if (view_.StopRequested()) break;
    const std::optional<PunchRecord> record = terminal_.NextRecord(machine);
    if (!record) break;
    const dataserver::DateTime punch = PunchDateTime(record->time, machine);
    // The store gets the number as the text copy shows it.
    const std::string number = CardNumberText(platform::TrimBlanks(record->enrolment_number));
    if (number.empty()) {
      window.AddBlank(std::string(texts::kPunchBlank));
    } else if (stored_elsewhere_ && stored_elsewhere_(TextCopyLine(number, punch, device.number))) {
      window.AddStored(TextCopyLine(number, punch, device.number));  // the database holds it: live
    } else {
      StorePunch(window, device, number, punch, mac004);
    }
  }
  window.Finish();
}

void DownloadPresenter::StorePunch(PunchWindow& window, const DueDevice& device,
                                   const std::string& enrolment_number,
                                   const dataserver::DateTime& punch, const std::string& mac004) {
  // Whatever the store's outcome: the list counts what was taken off the terminal.
  std::string line = TextCopyLine(enrolment_number, punch, device.number);
  const PunchDevice from{device.number, device.kind, mac004};
  if (device.kind != texts::kDiningTerminal) {
    window.AddAttendance(AttendanceRecord(from, enrolment_number, punch), std::move(line));
  } else {
    window.AddDining(DiningRecord(from, enrolment_number, punch, clock_.Now()), std::move(line));
  }
}

void DownloadPresenter::Settle(const PunchWindow::Settled& settled, DeviceDownload& download) {
  if (settled.ok_flag) download.OkFlag = *settled.ok_flag;
  if (settled.line) download.memoGLog.Add(*settled.line);
  download.Count(settled.correct);
}

void DownloadPresenter::Recalculate() {
  Log(texts::kLogRecalculationStart);
  DbQuery& query = dm_.qryCom_AutoQry();
  query.Close();
  query.SetSQL(std::string(sql::kRecalculate));
  query.ExecSQL();
  Log(texts::kLogRecalculationEnd);
}

bool DownloadPresenter::ConnectDevice(const std::string& link_type, std::int32_t machine_number,
                                      const std::string& address, std::int32_t port) {
  // Starts as a network link; the branches below change the kind for serial and USB, and the last
  // one only turns away unknown types before the terminal is touched.
  TerminalLink link{LinkKind::kNetwork, machine_number, address, port};
  if (link_type == texts::kLinkSerial) {
    link.kind = LinkKind::kSerial;
  } else if (link_type == texts::kLinkUsb) {
    link.kind = LinkKind::kUsb;
  } else if (link_type != texts::kLinkNetwork) {
    return false;
  }
  if (!terminal_.Open(link)) return false;
  // Marked only after a successful opening. The machine number is remembered because Recover is
  // given no device and needs it to enable the terminal.
  terminal_linked_ = true;
  linked_machine_ = machine_number;
  return true;
}

std::string DownloadPresenter::GetDeviceMac004(const std::string& device_number) {
  return store_.GetDeviceMac004(device_number);
}

void DownloadPresenter::Recover(const std::string& error) {
  LogError(Join({texts::kLogCycleError, error}));
  // Each step on its own: a terminal or link that failed once may fail again here.
  if (terminal_linked_) {
    if (terminal_disabled_) {
      try {
        terminal_.SetEnabled(linked_machine_, true);  // its keypad must not stay locked
      } catch (const std::exception&) {
      }
    }
    try {
      terminal_.Close();
    } catch (const std::exception&) {
    }
  }
  terminal_linked_ = false;
  terminal_disabled_ = false;
  dm_.qryCom_AutoQry().Close();
  dm_.qryCom().Close();
  dm_.adoCon().Close();
  SetControlsEnabled(true);
}

void DownloadPresenter::SetControlsEnabled(bool enabled) {
  view_.SetTimerEnabled(enabled);
  view_.SetButtonEnabled(enabled);
}

void DownloadPresenter::Log(std::string_view text) {
  // No separator is put after the time, so the text has to bring its own leading blank.
  view_.AppendLog(Join({NowText(), text}));
}

void DownloadPresenter::LogError(std::string_view text) {
  view_.AppendErrorLog(Join({NowText(), text}));
}

std::string DownloadPresenter::NowText() {
  return clock_.Text(clock_.Now());
}

std::string DownloadPresenter::Summary(std::int32_t machine_number,
                                       const DeviceDownload& download) {
  return Join({texts::kSysLogTime, NowText(), texts::kSysLogDevice, std::to_string(machine_number),
               texts::kSysLogRecords, std::to_string(download.DeviceRecordCount), texts::kSysLogEnd,
               texts::kSysLogCorrect, std::to_string(download.CorrectCount), texts::kSysLogError,
               std::to_string(download.ErrorCount), texts::kSysLogEnd});
}

}  // namespace attendance
