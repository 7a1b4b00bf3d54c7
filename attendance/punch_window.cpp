// Punches sent ahead of their answers and settled in their order.
#include "attendance/punch_window.h"

#include <exception>

#include "attendance/attendance_texts.h"

namespace attendance {

PunchWindow::~PunchWindow() {
  // An error is ending the download: the punches already sent are settled while the link
  // answers, so what the cycle counts is what the database holds; the rest are given up.
  try {
    while (in_flight_ > 0 && store_.PunchesInFlight() > 0) SettleOldest();
  } catch (const std::exception&) {
  }
  if (store_.PunchesInFlight() > 0) store_.AbandonPunches();
}

void PunchWindow::MakeRoom() {
  while (in_flight_ > 0 && in_flight_ >= store_.PunchWindow()) SettleOldest();
}

void PunchWindow::AddAttendance(const AttendancePunch& punch, std::string line) {
  MakeRoom();
  store_.PostAttendancePunch(punch);
  ++in_flight_;
  pending_.push_back({Kind::kAttendance, std::move(line)});
}

void PunchWindow::AddDining(const DiningPunch& punch, std::string line) {
  MakeRoom();
  store_.PostDiningPunch(punch);
  ++in_flight_;
  pending_.push_back({Kind::kDining, std::move(line)});
}

void PunchWindow::AddBlank(std::string ok_flag) {
  pending_.push_back({Kind::kBlank, std::move(ok_flag)});
  SettleUnanswered();
}

void PunchWindow::AddStored(std::string line) {
  pending_.push_back({Kind::kStored, std::move(line)});
  SettleUnanswered();
}

void PunchWindow::Finish() {
  while (!pending_.empty()) SettleOldest();
}

void PunchWindow::SettleUnanswered() {
  while (!pending_.empty() &&
         (pending_.front().kind == Kind::kBlank || pending_.front().kind == Kind::kStored)) {
    SettleOldest();
  }
}

void PunchWindow::SettleOldest() {
  Pending oldest = std::move(pending_.front());
  pending_.pop_front();
  Settled settled;
  switch (oldest.kind) {
    case Kind::kAttendance: {
      --in_flight_;
      settled.ok_flag = store_.TakeAttendancePunch().okdata;
      settled.correct = settled.ok_flag == texts::kPunchStored;
      settled.line = std::move(oldest.text);
      break;
    }
    case Kind::kDining:
      // saveDINCDA answers no success text: a dining punch the database took without an error
      // counts as correct.
      --in_flight_;
      static_cast<void>(store_.TakeDiningPunch());
      settled.correct = true;
      settled.line = std::move(oldest.text);
      break;
    case Kind::kBlank:
      settled.ok_flag = std::move(oldest.text);
      break;
    case Kind::kStored:
      settled.correct = true;
      settled.line = std::move(oldest.text);
      break;
  }
  sink_(settled);
  SettleUnanswered();
}

}  // namespace attendance
