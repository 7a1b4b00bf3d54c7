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

ModemSession::ModemSession(ProcessValues& values, MessagePump pump)
    : values_(values), pump_(std::move(pump)) {}

void ModemSession::Open(const std::string& device_name) {
  XComm = platform::SerialPort::Open(device_name, PortSettings());
}

void ModemSession::Close() {
  if (!IsOpen()) return;
  XComm->DiscardInput();
  XComm->DiscardOutput();
  XComm.reset();
}

void ModemSession::Command(std::string_view bytes) {
  XComm->DiscardOutput();
  XComm->DiscardInput();
  Write(bytes);
}

void ModemSession::Write(std::string_view bytes) {
  XComm->Write(bytes);
}

std::string ModemSession::Read(size_t size) {
  std::string reply(size, '\0');
  reply.resize(XComm->Read(reply.data(), size));
  return reply;
}

void ModemSession::Pump() {
  if (pump_) pump_();
  if (!Timer.enabled) return;
  for (auto now = std::chrono::steady_clock::now(); Timer.next_tick <= now;
       Timer.next_tick += kTickPeriod) {
    TimerTimer();
  }
}

void ModemSession::StartTimer() {
  Timer.enabled = true;
  Timer.next_tick = std::chrono::steady_clock::now() + kTickPeriod;
}

void ModemSession::StopTimer() {
  Timer.enabled = false;
}

void ModemSession::TimerTimer() {
  ++values_.TimerTicks;
}

// OkReceived is not cleared here; SendPdu's ConfirmationWait resets it when each wait ends.
void ModemSession::StartWaitingForOk() {
  values_.WaitingForOk = true;
  last_seen_ = 0;
}

void ModemSession::XCommData() {
  if (values_.SmsMode != 1 || !values_.WaitingForOk || values_.OkReceived) return;
  const std::string chunk = Read(kDataChunk);
  if (chunk.empty()) return;
  const std::string seen = last_seen_ + chunk;
  if (seen.find("OK") != std::string::npos) values_.OkReceived = true;
  last_seen_ = chunk.back();
}

}  // namespace smslink
