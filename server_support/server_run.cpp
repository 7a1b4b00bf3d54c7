// The signal handling and thread pool both servers run on.
#include "server_support/server_run.h"

#include <algorithm>
#include <csignal>
#include <mutex>
#include <thread>
#include <vector>

namespace server_support {
namespace {

// Handlers are short (a frame or a file chunk at a time), so a few threads keep every core busy.
unsigned PoolSize() {
  return std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
}

// The one server run of the process, for stop requests from other threads.
std::mutex run_mutex;
asio::io_context* running_io = nullptr;
bool stop_requested = false;
std::function<void()> started_hook;

// Registers `io` as the run to stop; false when a stop was requested already. A request is used
// up by the run it ends.
bool Register(asio::io_context* io) {
  std::lock_guard lock(run_mutex);
  if (io != nullptr && stop_requested) {
    stop_requested = false;
    return false;
  }
  if (io == nullptr) stop_requested = false;
  running_io = io;
  return true;
}

}  // namespace

void RequestServerStop() {
  std::lock_guard lock(run_mutex);
  stop_requested = true;
  if (running_io != nullptr) running_io->stop();
}

void OnServerStarted(std::function<void()> started) {
  std::lock_guard lock(run_mutex);
  started_hook = std::move(started);
}

void RunUntilSignalled(asio::io_context& io, const std::function<void()>& ready) {
#ifdef SIGPIPE
  // A client that goes while its answer is written must end only its own connection: sending
  // from a file has no per-call way to keep the signal away, so the process ignores it.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  asio::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([&io](std::error_code, int) { io.stop(); });
  if (!Register(&io)) return;
  ready();
  std::function<void()> started;
  {
    std::lock_guard lock(run_mutex);
    started.swap(started_hook);
  }
  if (started) started();
  std::vector<std::thread> pool;
  for (unsigned i = 1; i < PoolSize(); ++i) pool.emplace_back([&io] { io.run(); });
  io.run();
  for (std::thread& thread : pool) thread.join();
  Register(nullptr);
}

platform::ServiceProgram ServerService(std::string name, std::string display_name,
                                       std::string description,
                                       std::function<int(const std::vector<std::string>&)> run) {
  return {std::move(name), std::move(display_name), std::move(description), "serve",
          std::move(run),  RequestServerStop,       OnServerStarted};
}

}  // namespace server_support
