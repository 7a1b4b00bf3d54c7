// The attendance terminal over the terminals' own network protocol, without the maker's SDK.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "attendance/terminal/attendance_terminal.h"
#include "attendance/terminal/network/packet_link.h"
#include "attendance/terminal/network/protocol.h"

namespace attendance::network {

struct NetworkSettings {
  Transport transport = Transport::kTcp;
  // The communication key set on the terminals of this installation; 0 when none is.
  std::uint32_t comm_key = 0;
  std::chrono::milliseconds connect_timeout{3000};
  std::chrono::milliseconds reply_timeout{5000};
  // The time a download may wait for its terminal in all: this much, and more for every record
  // and user the terminal holds, so a terminal that answers ever so slowly cannot hold the cycle.
  std::chrono::milliseconds wait_budget{60000};
  std::chrono::microseconds wait_per_entry{2000};
  // Looked at while waiting: a stop request ends a download within a fraction of a second.
  StopRequested stop_requested;
};

// Receives one line for each failure of a terminal: what went wrong, for the operator.
using FailureSink = std::function<void(const std::string& line)>;

// Serves "TCP/IP" terminals only: serial and USB opens answer false and say so to the sink.
//
// The open connects, disables the terminal and reads its free sizes: a terminal that cannot tell
// its record count is not reached, rather than taken for an empty one.
//
// A terminal that fails (refuses the key, answers wrongly, late or not at all, for another
// session, or claims more than it can hold) ends its link: the operation answers false, the
// failure goes to the sink, and every later operation answers false until the next open, so
// nothing is cleared after a failed read.
//
// Records of the 8-byte layout carry the user's serial number: the user table, read in the same
// session, gives each its enrolment number.
class NetworkTerminal final : public AttendanceTerminal {
 public:
  explicit NetworkTerminal(NetworkSettings settings = {}, FailureSink failures = {});
  ~NetworkTerminal() override;

  // Connects, disables the terminal and reads its free sizes. The protocol carries no machine
  // numbers: the other operations take them unread.
  bool Open(const TerminalLink& link) override;
  bool SetEnabled(std::int32_t, bool enabled) override;
  // As read at the open.
  std::optional<std::int32_t> RecordCount(std::int32_t) override;
  bool LoadRecords(std::int32_t) override;
  // Every layout is delivered as text.
  std::optional<PunchRecord> NextRecord(std::int32_t) override;
  bool ClearRecords(std::int32_t) override;
  // Has the terminal refresh its data.
  bool FinishDownload(std::int32_t) override;
  bool Close() override;

  // The last failure's text; empty when none happened since the last open.
  const std::string& LastFailure() const { return last_failure_; }

  // A live session: one link kept open and registered for punch events, the terminal enabled.
  // Connects and registers; false (and the sink told) when the terminal cannot be reached.
  bool OpenLive(const TerminalLink& link);
  // The next punch event within `wait`, acknowledged; none when none came, a stop was requested
  // or the link failed (IsLinked tells). Events of no known layout are reported and skipped.
  std::optional<PunchRecord> NextPunch(std::chrono::milliseconds wait);
  // Before a download in the session: unregisters, then disables the terminal and reads its
  // free sizes as an open does. A punch whose event comes before the unregistration is answered
  // is not delivered: the terminal keeps it in its log, and the download reads it.
  bool PauseLive();
  // After the download: registers again; the wait budget is the download's no longer.
  bool ResumeLive();
  // Unregisters and exits without waiting for answers, also after a stop request.
  void CloseLive();
  bool IsLinked() const { return Linked(); }

 private:
  bool Linked() const { return link_ && link_->IsOpen(); }
  // Makes and opens the link of a network terminal; false (the sink told) when it cannot.
  bool Reach(const TerminalLink& link);
  bool RegisterEvents(std::uint32_t mask);
  bool NotReached(const std::string& terminal);
  // Runs `step` on a linked terminal; a ProtocolError ends the link and answers false.
  bool Guarded(const std::function<bool()>& step);
  // Sends a request with the next reply number and returns that number.
  std::uint16_t SendRequest(std::uint16_t command, std::vector<std::uint8_t> data = {});
  // The next packet, which must answer the request of reply number `expected`.
  Packet ReceiveReply(std::size_t max_data, std::uint16_t expected);
  Packet Exchange(std::uint16_t command, std::vector<std::uint8_t> data = {});
  bool Acknowledged(std::uint16_t command, std::vector<std::uint8_t> data = {});
  void Connect();
  void ReadFreeSizes();
  // The prepared buffer of a table, at most `max_size` bytes.
  std::vector<std::uint8_t> ReadBuffer(std::uint16_t table, std::size_t max_size);
  // The enrolment numbers of records that carry user serial numbers.
  void MapUserSerials(std::vector<NetworkRecord>& records);
  void Report(const std::string& line);
  // The answer to the chunk request of reply number `reply`, appended to `buffer`.
  void ReceiveChunk(std::uint32_t size, std::uint16_t reply, std::vector<std::uint8_t>& buffer);

  NetworkSettings settings_;
  FailureSink failures_;
  std::string where_;
  std::unique_ptr<PacketLink> link_;
  std::uint16_t session_ = 0;
  std::uint16_t reply_ = 0;
  FreeSizes sizes_;  // as read at the open; the terminal stays disabled
  std::string last_failure_;
  std::vector<NetworkRecord> loaded_;
  std::size_t next_loaded_ = 0;
  // Set while a live session ends: its last requests go out whatever the stop request says.
  bool ending_ = false;
};

}  // namespace attendance::network
