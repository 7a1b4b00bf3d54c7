// The live mode of the download services: one session per "TCP/IP" terminal of TIMMAC, kept
// open and registered for punches, each punch stored at once and copied to Rec; the scheduled
// download of a live terminal runs inside its session and stores no punch twice.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "attendance/data_module_host.h"
#include "attendance/download_policy.h"
#include "attendance/download_presenter.h"
#include "attendance/download_view.h"
#include "attendance/record_store.h"
#include "attendance/terminal/network/network_terminal.h"

namespace attendance {

struct LiveOptions {
  // Links to the server shared by the sessions' stores and downloads.
  int store_links = 8;
  // The waits between tries to reach a terminal that went away: doubling from the first to the
  // last.
  std::chrono::milliseconds first_retry{1000};
  std::chrono::milliseconds last_retry{30000};
  // How long a session waits for an event before it looks for a stop or a download.
  std::chrono::milliseconds poll{100};
};

class LiveSessions {
 public:
  // A session's network binding; it must give up its waits when `stop` answers true.
  using MakeTerminal =
      std::function<std::unique_ptr<network::NetworkTerminal>(network::StopRequested stop)>;

  // `selector` runs the tick's selects and the downloads of terminals that are not live, on the
  // caller's thread. Sessions log through `view`, which must pass lines on whole from any thread
  // (SharedLogView). `policy` must not recalculate. All references must outlive this object.
  LiveSessions(DownloadPresenter& selector, DataModuleHost& host, const SysUserValues& user,
               DownloadView& view, DownloadClock& clock, CyclePolicy policy,
               MakeTerminal make_terminal, LiveOptions options = {});
  // Stop().
  ~LiveSessions();
  LiveSessions(const LiveSessions&) = delete;
  LiveSessions& operator=(const LiveSessions&) = delete;

  // Reads the terminal list again: a session for every "TCP/IP" terminal, none for a terminal
  // gone, a new one for a terminal whose row changed. Returns at once.
  void Follow();
  // One tick: Follow, then every due live terminal's download handed to its session, and the
  // first due terminal that is not live downloaded here. Returns once that one is done.
  void RunTick();
  // Blocks until no session has a download waiting or under way.
  void WaitIdle();
  // Ends every session (unregistered, exited) within a second; no tick may run after it.
  void Stop();

  // How many sessions are linked to their terminal now.
  int LinkedCount() const;

 private:
  class Session;
  class StoreLinks;

  std::vector<DownloadPresenter::DueDevice> ReadTerminals();

  DownloadPresenter& selector_;
  DataModuleHost& host_;
  DownloadView& view_;
  DownloadClock& clock_;
  CyclePolicy policy_;
  MakeTerminal make_terminal_;
  LiveOptions options_;
  TdllDM list_dm_;  // the terminal list's own link
  std::unique_ptr<StoreLinks> links_;
  mutable std::mutex mutex_;
  std::map<std::int32_t, std::unique_ptr<Session>> sessions_;  // by MAC001
  bool stopped_ = false;
};

}  // namespace attendance
