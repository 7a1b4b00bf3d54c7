// The cycle's operations as the SDK calls its binding makes, on the device an open reached.
#include "sim/terminal/simulated_terminal.h"

#include <exception>
#include <string>
#include <string_view>

#include "platform/plain_text.h"
#include "platform/unicode.h"

namespace sim {
namespace {

// The core takes UTF-8 only: a byte that makes no UTF-8 character (a terminal's byte its code
// page does not know) comes as \xNN, as the network binding gives it.
std::string DeliveredText(std::string_view text) {
  std::string delivered;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = platform::Utf8CharLength(text.substr(i));
    if (length == 0) {
      delivered += platform::ByteEscape(static_cast<unsigned char>(text[i++]));
    } else {
      delivered.append(text.substr(i, length));
      i += length;
    }
  }
  return delivered;
}

}  // namespace

SimulatedDevice* SimulatedLink::Current() {
  if (!reached_) {
    current_ = Reach(nullptr);
    reached_ = true;
  }
  return current_;
}

bool SimulatedLink::Open(const attendance::TerminalLink& link) {
  reached_ = false;
  current_ = Reach(&link);
  reached_ = true;
  if (current_ == nullptr || !current_->OpenLink(link, attendance::kSerialBaudRate)) return false;
  try {
    current_->PostConnectCall(link.machine_number, attendance::kPostConnectValue);
  } catch (...) {
    // As the binding does: a link whose post-connect call failed is not left open.
    CloseAfterFailure();
    throw;
  }
  return true;
}

bool SimulatedLink::SetEnabled(std::int32_t machine_number, bool enabled) {
  SimulatedDevice* device = Current();
  return device != nullptr && device->SetDeviceEnabled(machine_number, enabled);
}

std::optional<std::int32_t> SimulatedLink::RecordCount(std::int32_t machine_number) {
  SimulatedDevice* device = Current();
  if (device == nullptr) return std::nullopt;
  return device->ReadStatus(machine_number, attendance::kRecordCountStatusItem);
}

bool SimulatedLink::LoadRecords(std::int32_t machine_number) {
  SimulatedDevice* device = Current();
  if (device == nullptr || !device->LoadAttendanceLog(machine_number)) return false;
  mode_ = device->UsesTextEnrolment(machine_number) ? EnrolmentMode::kText : EnrolmentMode::kNumber;
  return true;
}

std::optional<attendance::PunchRecord> SimulatedLink::NextRecord(std::int32_t machine_number) {
  SimulatedDevice* device = Current();
  if (device == nullptr) return std::nullopt;
  const std::optional<SimulatedPunch> punch = device->NextPunch(machine_number, mode_);
  if (!punch) return std::nullopt;
  return attendance::PunchRecord{mode_ == EnrolmentMode::kText
                                     ? DeliveredText(punch->enrolment_text)
                                     : std::to_string(punch->enrolment_number),
                                 punch->time};
}

bool SimulatedLink::ClearRecords(std::int32_t machine_number) {
  SimulatedDevice* device = Current();
  return device != nullptr && device->ClearAttendanceLog(machine_number);
}

bool SimulatedLink::FinishDownload(std::int32_t machine_number) {
  SimulatedDevice* device = Current();
  return device != nullptr && device->PostDownloadCall(machine_number);
}

void SimulatedLink::CloseAfterFailure() {
  try {
    Close();
  } catch (const std::exception&) {
    // The failure that led here is the one to report.
  }
}

bool SimulatedLink::Close() {
  SimulatedDevice* device = Current();
  if (device == nullptr) return false;
  const bool closed = device->CloseLink();
  current_ = Reach(nullptr);
  return closed;
}

}  // namespace sim
