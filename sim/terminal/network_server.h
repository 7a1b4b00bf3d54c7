// A terminal file served over the terminals' network protocol, on TCP and UDP at one port: the
// communication key, buffered reads in chunks, clearing, and ways to misbehave for tests. Many
// terminals can share one io_context, each with its own port and state.
#pragma once

#include <asio.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "attendance/terminal/network/live_event.h"
#include "attendance/terminal/network/protocol.h"
#include "sim/terminal/misbehaviour.h"
#include "sim/terminal/simulated_terminal.h"

namespace sim {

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
  // The layout of the punch events sent to a client registered for them.
  attendance::network::EventLayout event_layout = attendance::network::EventLayout::kText32;
  // One TCP connection at a time, as many terminals serve: another is closed at once.
  bool one_connection = false;
};

// What became of a punch pressed on a served terminal.
enum class PressOutcome {
  kRefused,  // the terminal is disabled (a download is under way): nothing is kept
  kKept,     // in the log; no client is registered for events
  kSent,     // in the log, and sent as an event to each registered client
};

// One terminal on an io_context that may serve others too, from any number of its threads.
class ServedTerminal {
 public:
  // One line for the log (a failed accept), without its end of line.
  using LogSink = std::function<void(const std::string&)>;

  // Binds TCP (unless left out) and UDP at `listen` (port 0: a free port, the same for both).
  // The punches must fit the layout (attendance::network::ProtocolError otherwise); an address
  // that cannot be used throws std::system_error.
  ServedTerminal(asio::io_context& io, const asio::ip::tcp::endpoint& listen,
                 sim::SimulatedTerminalConfig terminal, ServeOptions options, LogSink log);
  ~ServedTerminal();
  ServedTerminal(const ServedTerminal&) = delete;
  ServedTerminal& operator=(const ServedTerminal&) = delete;

  // Where it listens, its port filled in.
  asio::ip::tcp::endpoint LocalEndpoint() const;
  // Begins taking TCP clients and UDP requests; they are served while the io_context runs.
  void Start();
  // What the terminal holds now.
  std::vector<sim::SimulatedPunch> Punches() const;
  // A finger on the terminal: the punch goes to its log and, as an event, to every client
  // registered for punches. Callable from any thread. Throws ProtocolError for a card the
  // event layout cannot carry (nothing kept then).
  PressOutcome Press(const std::string& card, const attendance::PunchTime& time);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// A terminal to serve among others, and the name that tells its line and log lines apart (empty
// for a terminal served alone).
struct NamedTerminal {
  std::string name;
  sim::SimulatedTerminalConfig terminal;
  ServeOptions options;
};

// Serves every terminal from one io_context on a few threads until SIGINT or SIGTERM, each on a
// port of its own at `listen`'s address ("ADDRESS:PORT"): a free one each for port 0, else PORT,
// PORT + 1, ... in their order. Prints each one's "listening on" line, with its name, once all
// listen. A thousand terminals cost their records and sockets, not a thousand threads. Throws
// std::invalid_argument for a bad `listen` and std::runtime_error for a port that cannot be used.
// With `press_path`, punches are pressed from the lines of that file or FIFO (see PressLine).
void ServeUntilSignalled(const std::string& listen, std::vector<NamedTerminal> terminals,
                         const ServedTerminal::LogSink& log, const std::string& press_path = "");

// One terminal on an io_context of its own, for tests and benchmarks in one process.
class NetworkTerminalServer {
 public:
  // Binds as ServedTerminal does at `address` and `port`.
  NetworkTerminalServer(const std::string& address, std::uint16_t port,
                        sim::SimulatedTerminalConfig terminal, ServeOptions options);
  ~NetworkTerminalServer();
  NetworkTerminalServer(const NetworkTerminalServer&) = delete;
  NetworkTerminalServer& operator=(const NetworkTerminalServer&) = delete;

  std::uint16_t Port() const;
  // Serves on a thread of its own until Stop or destruction.
  void Start();
  void Stop();

  std::vector<sim::SimulatedPunch> Punches() const;
  PressOutcome Press(const std::string& card, const attendance::PunchTime& time);

 private:
  asio::io_context io_;
  ServedTerminal terminal_;
  std::thread thread_;
};

}  // namespace sim
