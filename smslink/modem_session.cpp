// The session's port operations, its tick timer and the confirmation watch.
#include "smslink/modem_session.h"

namespace smslink {
namespace {

constexpr size_t kDataChunk = 80;
constexpr auto kTickPeriod = std::chrono::seconds(1);

platform::SerialSettings PortSettings() {
  platform::SerialSettings settings;
  settings.baud = 9600;
  settings.read_timeout = std::chrono::milliseconds(500);
  settings.write_timeout = std::chrono::milliseconds(500);
  settings.input_buffer = 4096;
  settings.output_buffer = 4096;
  return settings;
}

}  // namespace

TfrmMain::TfrmMain(ProcessValues& values, MessagePump pump)
    : values_(values), pump_(std::move(pump)) {}

void TfrmMain::Open(const std::string& DeviceName) {
  XComm = platform::SerialPort::Open(DeviceName, PortSettings());
}

void TfrmMain::Close() {
  if (!IsOpen()) return;
  XComm->DiscardInput();
  XComm->DiscardOutput();
  XComm.reset();
}

void TfrmMain::Command(std::string_view bytes) {
  XComm->DiscardOutput();
  XComm->DiscardInput();
  Write(bytes);
}

void TfrmMain::Write(std::string_view bytes) {
  XComm->Write(bytes);
}

std::string TfrmMain::Read(size_t size) {
  std::string reply(size, '\0');
  reply.resize(XComm->Read(reply.data(), size));
  return reply;
}

void TfrmMain::Pump() {
  if (pump_) pump_();
  if (!timer_enabled_) return;
  for (auto now = std::chrono::steady_clock::now(); next_tick_ <= now; next_tick_ += kTickPeriod) {
    TimerTimer();
  }
}

void TfrmMain::StartTimer() {
  timer_enabled_ = true;
  next_tick_ = std::chrono::steady_clock::now() + kTickPeriod;
}

void TfrmMain::StopTimer() {
  timer_enabled_ = false;
}

void TfrmMain::TimerTimer() {
  ++values_.TimerTicks;
}

void TfrmMain::StartWaitingForOk() {
  values_.WaitingForOk = true;
  last_seen_ = 0;
}

void TfrmMain::XCommData() {
  if (values_.SmsMode != 1 || !values_.WaitingForOk || values_.OkReceived) return;
  const std::string chunk = Read(kDataChunk);
  if (chunk.empty()) return;
  const std::string seen = last_seen_ + chunk;
  if (seen.find("OK") != std::string::npos) values_.OkReceived = true;
  last_seen_ = chunk.back();
}

}  // namespace smslink
