// How long a terminal of 20,000 records stays disabled (its keypad locked) while the cycle
// downloads it into the dataserver: on loopback, and through a relay of our own that holds each
// frame 1 ms on its way in either direction, as a link to a database across a network would.
#include <sys/socket.h>

#include <asio.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "attendance/dbcon_record.h"
#include "attendance/download_presenter.h"
#include "bench/demo_server_world.h"
#include "bench/interleaved_rounds.h"
#include "bench/punch_rate.h"
#include "bench/quiet_cycle.h"
#include "platform/codepage.h"
#include "sim/terminal/simulated_terminal.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using asio::ip::tcp;

// Forwards one direction frame by frame (u32 length, payload), each written `delay` after it
// was read, in order; later frames are read meanwhile, so the delay adds latency, not a queue.
class DelayedPipe {
 public:
  // Only references to the sockets are kept, so both must outlive the pipe. The threads start in
  // the body, once the mutex, queue and flag they share exist.
  DelayedPipe(tcp::socket& from, tcp::socket& to, std::chrono::microseconds delay)
      : from_(from), to_(to), delay_(delay) {
    reader_ = std::thread([this] { Read(); });
    writer_ = std::thread([this] { Write(); });
  }
  // Blocks until both directions of work are over: the reader stops at the first end of stream or
  // read error, the writer once it has then emptied the queue.
  ~DelayedPipe() {
    reader_.join();
    writer_.join();
  }

 private:
  void Read() {
    for (;;) {
      std::vector<uint8_t> frame(4);
      std::error_code error;
      asio::read(from_, asio::buffer(frame), error);
      if (!error) {
        // The length is big-endian: bytes 0, 0, 1, 2 give 258, so the buffer grows to 262 and the
        // payload lands behind the header, which is forwarded unchanged. Widening to size_t before
        // the shift keeps a first byte of 128 or more from overflowing int.
        const size_t length =
            size_t{frame[0]} << 24 | size_t{frame[1]} << 16 | size_t{frame[2]} << 8 | frame[3];
        frame.resize(4 + length);
        asio::read(from_, asio::buffer(frame.data() + 4, length), error);
      }
      std::lock_guard lock(mutex_);
      // A failure in either read ends up here. A frame cut off halfway is dropped, but whole
      // frames already queued are still written.
      if (error) {
        ended_ = true;
        ready_.notify_all();
        return;
      }
      // The due time counts from the moment the whole frame was read. With a 1 ms delay, frames
      // read at 0 and 0.2 ms are due at 1 and 1.2 ms, not at 1 and 2.
      queue_.push_back({Clock::now() + delay_, std::move(frame)});
      ready_.notify_all();
    }
  }
  void Write() {
    for (;;) {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [&] { return ended_ || !queue_.empty(); });
      // The wait returns with an empty queue only after the reader has ended, so nothing is left
      // to send. Shutting down just the sending side passes the end of stream on while the
      // opposite pipe can still use this socket.
      if (queue_.empty()) {
        std::error_code ignored;
        to_.shutdown(tcp::socket::shutdown_send, ignored);
        return;
      }
      auto [due, frame] = std::move(queue_.front());
      queue_.pop_front();
      // Sleeping with the lock held would keep the reader from queueing, and the delays of
      // successive frames would add up.
      lock.unlock();
      std::this_thread::sleep_until(due);
      std::error_code error;
      asio::write(to_, asio::buffer(frame), error);
    }
  }

  struct Held {
    Clock::time_point due;
    std::vector<uint8_t> frame;
  };
  tcp::socket& from_;
  tcp::socket& to_;
  std::chrono::microseconds delay_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Held> queue_;
  bool ended_ = false;
  std::thread reader_, writer_;
};

// Accepts clients on a free loopback port and relays each to the server's port.
class Relay {
 public:
  Relay(uint16_t server_port, std::chrono::microseconds delay)
      : server_port_(server_port), delay_(delay) {
    // Port 0 lets the system choose. Binding and listening come before the thread starts, so
    // port() is valid and clients can connect as soon as the constructor returns.
    acceptor_.open(tcp::v4());
    acceptor_.bind({asio::ip::make_address("127.0.0.1"), 0});
    acceptor_.listen();
    thread_ = std::thread([this] { Accept(); });
  }
  ~Relay() {
    // Wakes the accept blocked on the other thread; closing alone would not.
    ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
    std::error_code ignored;
    acceptor_.close(ignored);
    // The accepting thread must be gone before sessions_ is walked, since it appends to it. Each
    // session then ends only when both its pipes have, so clients have to disconnect before the
    // relay is destroyed.
    thread_.join();
    for (auto& t : sessions_) t.join();
  }
  uint16_t port() const { return acceptor_.local_endpoint().port(); }

 private:
  void Accept() {
    for (;;) {
      tcp::socket client(io_);
      std::error_code error;
      acceptor_.accept(client, error);
      if (error) return;
      sessions_.emplace_back([this, client = std::move(client)]() mutable {
        tcp::socket server(io_);
        std::error_code failed;
        server.connect({asio::ip::make_address("127.0.0.1"), server_port_}, failed);
        if (failed) return;
        // Without this, small frames could be held back for coalescing, adding latency beyond the
        // chosen delay.
        server.set_option(tcp::no_delay(true));
        client.set_option(tcp::no_delay(true));
        // The pipes' destructors keep the session alive until both directions end. Declared after
        // the sockets, they are joined before either socket closes.
        DelayedPipe up(client, server, delay_);
        DelayedPipe down(server, client, delay_);
      });
    }
  }

  uint16_t server_port_;
  std::chrono::microseconds delay_;
  asio::io_context io_;
  tcp::acceptor acceptor_{io_};
  std::thread thread_;
  std::vector<std::thread> sessions_;
};

// The in-memory terminal, noting when the cycle disables it and enables it again.
class TimedTerminal : public attendance::AttendanceTerminal {
 public:
  explicit TimedTerminal(sim::SimulatedTerminalConfig config) : inner(std::move(config)) {}
  bool Open(const attendance::TerminalLink& link) override { return inner.Open(link); }
  // The time is taken before the call is forwarded, so the measured span includes the disabling
  // call but not the enabling one. A repeated call overwrites the earlier time.
  bool SetEnabled(int32_t machine_number, bool enabled) override {
    (enabled ? enabled_at : disabled_at) = Clock::now();
    return inner.SetEnabled(machine_number, enabled);
  }
  std::optional<int32_t> RecordCount(int32_t machine_number) override {
    return inner.RecordCount(machine_number);
  }
  bool LoadRecords(int32_t machine_number) override { return inner.LoadRecords(machine_number); }
  std::optional<attendance::PunchRecord> NextRecord(int32_t machine_number) override {
    return inner.NextRecord(machine_number);
  }
  bool ClearRecords(int32_t machine_number) override { return inner.ClearRecords(machine_number); }
  bool FinishDownload(int32_t machine_number) override {
    return inner.FinishDownload(machine_number);
  }
  bool Close() override { return inner.Close(); }

  sim::SimulatedTerminal inner;
  Clock::time_point disabled_at, enabled_at;
};

// Seconds the terminal was disabled in one download of `records` through the server at `port`.
double DisabledSeconds(const std::string& folder, uint16_t port, int records, int64_t& n) {
  // The temporary stream closes at the end of this statement, so the record is complete on disk
  // before the parts below load the folder. Each run rewrites it, which is how the cycle is
  // switched between the server's port and the relay's.
  std::ofstream(fs::path(folder) / "dbcon.dll", std::ios::binary) << attendance::WriteDbConRecord(
      {"127.0.0.1", port, "", 0}, platform::Utf8ToAnsi(attendance::DbConKeyText));
  bench::QuietCycleParts parts(folder, port);
  bench::MakeDeviceDue(parts.admin);
  TimedTerminal terminal(bench::NumberTerminal(records, n));
  attendance::DownloadPresenter presenter(parts.dm, parts.store, terminal, parts.view, parts.clock,
                                          folder, attendance::kServiceCycle);
  presenter.RunCycle();
  // A partial download would give a misleadingly short time, so the count must match and the
  // terminal must have been emptied.
  if (presenter.LastDownload().CorrectCount != records || !terminal.inner.Punches().empty()) {
    std::fprintf(stderr, "download incomplete: %s\n", parts.view.last_line.c_str());
    std::exit(1);
  }
  return std::chrono::duration<double>(terminal.enabled_at - terminal.disabled_at).count();
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      std::printf(
          "usage: terminal_disabled_bench [--rounds=N]\n"
          "the seconds a 20,000-record terminal stays disabled while downloaded, on\n"
          "loopback and with each frame held 1 ms on the link; medians of N (3) rounds\n");
      return 0;
    }
    // Text that is not a number reads as 0 and becomes 1, so the medians always have a value.
    if (arg.rfind("--rounds=", 0) == 0) rounds = std::max(1, std::atoi(arg.c_str() + 9));
  }
  constexpr int kRecords = 20000;
  bench::DemoServerWorld world("terminal_disabled_bench");
  const fs::path prog = world.Dir() / "prog";
  fs::create_directories(prog);
  const std::string folder = prog.string() + "/";
  // The delay applies each way, so a request and its answer take at least 2 ms longer. One round
  // trip per record would add at least 40 s over 20,000 records.
  Relay relay(world.Port(), std::chrono::milliseconds(1));
  bench::PrintLoad("at the start");
  std::vector<double> loopback, delayed;
  int64_t n = 0;
  for (int round = 0; round < rounds; ++round) {
    // Both links are measured in every round, so a change in the machine's load tends to touch
    // both medians. The counter n is shared by all runs.
    loopback.push_back(DisabledSeconds(folder, world.Port(), kRecords, n));
    delayed.push_back(DisabledSeconds(folder, relay.port(), kRecords, n));
  }
  bench::PrintLoad("at the end");
  std::printf("terminal of %d records disabled, medians of %d rounds:\n", kRecords, rounds);
  std::printf("  loopback                 %8.2f s\n", bench::Median(loopback));
  std::printf("  each frame held 1 ms     %8.2f s\n", bench::Median(delayed));
  return 0;
}
