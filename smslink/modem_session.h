// The modem session of one call: the modem's port with its settings, the one-second tick timer
// and the watch for the confirmation of a sent message.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/serial_port.h"
#include "smslink/process_values.h"

namespace smslink {

// Created closed and with the timer off; freeing it closes the port.
class ModemSession {
 public:
  ModemSession(ProcessValues& values, MessagePump pump);

  // 9600 8N1, no flow control, 500 ms read and write time-outs, 4096-byte buffers.
  // Throws platform::SerialPortError "Cannot open device NAME".
  void Open(const std::string& device_name);
  bool IsOpen() const { return XComm != nullptr; }
  // The open port, for what a call does on it beyond a command and its reply.
  platform::SerialPort& Port() { return *XComm; }
  void Close();

  // Pending output and then pending input are discarded before every command, so that each
  // reply is read from a clean input buffer.
  void Command(std::string_view bytes);
  void Write(std::string_view bytes);
  // At most `size` bytes: as soon as they arrived, or what came within the read time-out.
  std::string Read(size_t size);

  // One pass of the message queue; the timer's ticks are counted only here, as window messages.
  void Pump();
  void StartTimer();
  void StopTimer();

  // Sets WaitingForOk for the PDU about to be written and forgets what earlier waits saw.
  void StartWaitingForOk();
  // While a send waits for its confirmation: reads up to 80 bytes and looks for "OK". A split
  // "O" / "K" across two reads counts too.
  void XCommData();

 private:
  // Adds one to TimerTicks; Pump calls it once for each second the timer has run.
  void TimerTimer();

  std::unique_ptr<platform::SerialPort> XComm;
  ProcessValues& values_;
  MessagePump pump_;
  // The one-second tick of a send's wait, counted as Pump finds it due.
  struct {
    bool enabled = false;
    std::chrono::steady_clock::time_point next_tick;
  } Timer;
  char last_seen_ = 0;
};

}  // namespace smslink
