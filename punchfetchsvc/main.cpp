// punchfetchsvc: the download service on Linux. Connects to the data-access server as the data
// module does, then runs the service's download cycle 51 seconds after the previous one, or once.
// "TCP/IP" terminals are reached over their network protocol. In parallel mode each tick downloads
// every due terminal, N at a time; in live mode every "TCP/IP" terminal keeps a session and each
// punch is stored as it comes.
#include <CLI/CLI.hpp>

#include "punchfetchsvc/console_service.h"

int main(int argc, char** argv) {
  CLI::App app{
      "Downloads attendance punches from the due terminal into the HRM database every 51 "
      "seconds, as the download service does.\nExit status: 0 stopped by SIGTERM or SIGINT (or "
      "after --once), 1 the start-up connection failed, 2 bad usage.",
      "punchfetchsvc"};
  punchfetchsvc::Options options;
  punchfetchsvc::AddServiceOptions(app, options);
  punchfetchsvc::AddLiveOption(app, options);
  return punchfetchsvc::ServiceMain(app, options, argc, argv, punchfetchsvc::NetworkBinding);
}
