// Runs a server's io_context on a pool of threads until SIGINT, SIGTERM or a stop request.
#pragma once

#include <asio.hpp>
#include <functional>
#include <string>
#include <vector>

#include "platform/service_program.h"

namespace server_support {

// Ignores SIGPIPE (a write to a closed connection fails with an error instead), puts the signal
// handlers in place, calls `ready` (which starts accepting and announces the
// port), then runs `io` on a few threads and returns once a signal has stopped it. The handlers
// come first, so whoever reads the announcement may stop the server at once.
void RunUntilSignalled(asio::io_context& io, const std::function<void()>& ready);

// Stops the run of RunUntilSignalled as a signal would, from any thread: how a Windows service's
// stop request reaches the server. A request before the run begins ends it as soon as it has;
// each request ends one run.
void RequestServerStop();

// Calls `started` (once) when the next run of RunUntilSignalled has called `ready`: how a Windows
// service tells the service manager it is running only once it serves.
void OnServerStarted(std::function<void()> started);

// A server program as a service: its `serve` run through RunUntilSignalled, stopped by
// RequestServerStop and reported running through OnServerStarted.
platform::ServiceProgram ServerService(std::string name, std::string display_name,
                                       std::string description,
                                       std::function<int(const std::vector<std::string>&)> run);

}  // namespace server_support
