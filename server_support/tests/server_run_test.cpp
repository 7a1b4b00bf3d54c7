// Stop requests and the started hook of the servers' run, as a Windows service uses them.
#include "server_support/server_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A run with nothing to do but wait: only a stop ends it.
struct IdleRun {
  asio::io_context io;
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
};

TEST(ServerRun, AStopRequestFromAnotherThreadEndsTheRunAfterItsStartedHook) {
  IdleRun run;
  std::atomic<int> ready = 0;
  std::atomic<int> started = 0;
  server_support::OnServerStarted([&] {
    EXPECT_EQ(ready.load(), 1) << "started before ready";
    ++started;
  });
  std::thread stopper([&] {
    while (started == 0) std::this_thread::sleep_for(1ms);
    server_support::RequestServerStop();
  });
  server_support::RunUntilSignalled(run.io, [&] { ++ready; });
  stopper.join();
  EXPECT_EQ(ready, 1);
  EXPECT_EQ(started, 1);
}

// A service asked to stop while it was still starting: the run ends at once, without serving,
// and the request does not outlive it.
TEST(ServerRun, ARequestBeforeTheRunEndsOnlyThatRun) {
  server_support::RequestServerStop();
  {
    IdleRun run;
    bool ready = false;
    server_support::RunUntilSignalled(run.io, [&] { ready = true; });
    EXPECT_FALSE(ready);
  }
  IdleRun next;
  std::atomic<bool> ready = false;
  std::thread stopper([&] {
    while (!ready) std::this_thread::sleep_for(1ms);
    server_support::RequestServerStop();
  });
  server_support::RunUntilSignalled(next.io, [&] { ready = true; });
  stopper.join();
  EXPECT_TRUE(ready) << "the earlier request ended the next run too";
}

}  // namespace
