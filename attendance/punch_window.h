// A download's punches on their way to the database: saves sent ahead of their answers, up to the
// link's window, and each answer taken in the order the punches were read.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>

#include "attendance/record_store.h"

namespace attendance {

class PunchWindow {
 public:
  // One punch settled, in the order the punches were added.
  struct Settled {
    // The success text it leaves in OkFlag: the attendance save's @okdata, the blank number's
    // "0"; none for a dining punch, which answers no success text.
    std::optional<std::string> ok_flag;
    bool correct = false;
    // Its line in the record list; none for a blank enrolment number, which stores nothing.
    std::optional<std::string> line;
  };
  using Sink = std::function<void(const Settled&)>;

  PunchWindow(RecordStore& store, Sink sink) : store_(store), sink_(std::move(sink)) {}
  // Left by an error: the punches in flight are settled while the link answers, any left then
  // are given up (their link closed; the server may still store them).
  ~PunchWindow();
  PunchWindow(const PunchWindow&) = delete;
  PunchWindow& operator=(const PunchWindow&) = delete;

  // Each may first take the oldest answer, when the window is full; an error that answer raises
  // (RemoteDataError) leaves through here.
  void AddAttendance(const AttendancePunch& punch, std::string line);
  void AddDining(const DiningPunch& punch, std::string line);
  // A record with a blank enrolment number: nothing to store, settled in its turn.
  void AddBlank(std::string ok_flag);
  // A punch the database already holds (stored live): not sent again, settled in its turn as
  // correct, with its line.
  void AddStored(std::string line);
  // Takes every answer still awaited.
  void Finish();

 private:
  enum class Kind { kAttendance, kDining, kBlank, kStored };
  struct Pending {
    Kind kind;
    std::string text;  // the line, or a blank number's success text
  };
  void MakeRoom();
  // Settles the oldest pending punch, taking its answer when it has one.
  void SettleOldest();
  // Settles the punches at the front that wait for no answer.
  void SettleUnanswered();

  RecordStore& store_;
  Sink sink_;
  std::deque<Pending> pending_;
  std::size_t in_flight_ = 0;
};

}  // namespace attendance
