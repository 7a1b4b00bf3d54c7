// The signal handling and thread pool both servers run on.
#include "server_support/server_run.h"

#include <algorithm>
#include <csignal>
#include <thread>
#include <vector>

namespace server_support {
namespace {

// Handlers are short (a frame or a file chunk at a time), so a few threads keep every core busy.
unsigned PoolSize() {
  return std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
}

}  // namespace

void RunUntilSignalled(asio::io_context& io, const std::function<void()>& ready) {
#ifdef SIGPIPE
  // A client that goes while its answer is written must end only its own connection: sending
  // from a file has no per-call way to keep the signal away, so the process ignores it.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  asio::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([&io](std::error_code, int) { io.stop(); });
  ready();
  std::vector<std::thread> pool;
  for (unsigned i = 1; i < PoolSize(); ++i) pool.emplace_back([&io] { io.run(); });
  io.run();
  for (std::thread& thread : pool) thread.join();
}

}  // namespace server_support
