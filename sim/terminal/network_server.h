// A terminal file served over the terminals' network protocol, on TCP and UDP at one port: the
// communication key, buffered reads in chunks, clearing, and ways to misbehave for tests.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "attendance/terminal/network/protocol.h"
#include "attendance/terminal/simulated_terminal.h"

namespace sim {

// How the terminal fails (once, at the first read of its records unless said otherwise), for
// tests of the binding.
enum class Misbehaviour {
  kNone,
  kDropMidRead,       // the connection ends halfway through the records
  kStall,             // the records never come
  kBadChecksum,       // the records come with a wrong checksum
  kStallAtFreeSizes,  // the free sizes are never answered
  kRefuseFreeSizes,   // the free sizes are refused
  kHugeCount,         // the free sizes claim 107,374,181 records and as much room
  kHugePreparedSize,  // the records are prepared as 4,294,967,233 bytes
  kSlow,              // every answer to a chunk comes in 64-byte packets, 50 ms apart
  kForeignSession,    // the records come in another session
  kUserMissing,       // the user table lacks the last user (8-byte layout)
};

// The name of each misbehaviour on terminal-sim's command line, "none" included.
const std::vector<std::pair<std::string, Misbehaviour>>& MisbehaviourNames();

struct ServeOptions {
  std::uint32_t comm_key = 0;
  attendance::network::RecordLayout layout = attendance::network::RecordLayout::k40;
  // Record buffers up to this size come with the answer to the prepare request in one data
  // packet, as terminals send small tables; larger ones are read in chunks.
  std::size_t direct_limit = 1024;
  // Data bytes of the free-sizes reply: 92 with face counters, 80 on older firmware.
  std::size_t free_sizes = attendance::network::kFreeSizesFaceSize;
  // The checksum reading of the replies; terminals use theirs.
  attendance::network::ChecksumReading checksum_reading =
      attendance::network::ChecksumReading::kTerminal;
  // A pause between two packets, as terminals leave between them (over TCP between any two packets
  // of a connection, over UDP between those of one answer); some clients read one packet per
  // receive and need it.
  std::chrono::milliseconds packet_gap{0};
  Misbehaviour misbehaviour = Misbehaviour::kNone;
  // False: UDP only, so that a client that tries TCP first is refused and takes UDP.
  bool tcp = true;
};

class NetworkTerminalServer {
 public:
  // Binds TCP (unless left out) and UDP on `address` and `port` (0: a free port, the same for
  // both). The punches
  // must fit the layout (attendance::network::ProtocolError otherwise).
  NetworkTerminalServer(const std::string& address, std::uint16_t port,
                        attendance::SimulatedTerminalConfig terminal, ServeOptions options);
  ~NetworkTerminalServer();
  NetworkTerminalServer(const NetworkTerminalServer&) = delete;
  NetworkTerminalServer& operator=(const NetworkTerminalServer&) = delete;

  std::uint16_t Port() const;
  // Serves on this thread until Stop.
  void Run();
  // Serves on a thread of its own until Stop or destruction.
  void Start();
  void Stop();

  // What the terminal holds now.
  std::vector<attendance::SimulatedPunch> Punches() const;

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sim
