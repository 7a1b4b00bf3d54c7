// The server killed while many clients store punches: every punch it acknowledged is on disk.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dataserver/tests/punch_params.h"
#include "dataserver/tests/server_fixture.h"
#include "tests/support/eventually.h"

namespace dataserver {
namespace {

class KillUnderLoadTest : public testing::ServerFixture {
 protected:
  // After a restart, every punch of `day` that was acknowledged is on disk, and at most
  // `unanswered` more.
  void ExpectStoredAfterRestart(int day, const std::set<std::string>& acknowledged,
                                size_t unanswered) {
    StartServer();
    Client check;
    check.Connect(Options());
    const std::string prefix =
        DateTime{2012, 1 + day / 28, 1 + day % 28, 0, 0, 0, 0}.ToText().substr(0, 10);
    const auto rows =
        check.Query("select CDA002 from TIMCDA where CDA002 like :day", {{"day", prefix + "%"}});
    std::set<std::string> stored;
    for (const auto& row : rows.rows) stored.insert(ValueToText(row[0]));
    for (const std::string& when : acknowledged) {
      EXPECT_TRUE(stored.contains(when)) << "acknowledged but lost: " << when;
    }
    EXPECT_LE(stored.size(), acknowledged.size() + unanswered);
  }
};

// A kill lands at any point of a commit; an answer sent before its commit returned would be lost
// with the process in some round.
TEST_F(KillUnderLoadTest, EveryAcknowledgedPunchSurvivesAKill) {
  const struct {
    int clients;
    int rounds;
  } cases[] = {{1, 2}, {8, 3}, {16, 3}};
  int day = 0;
  for (const auto& c : cases) {
    for (int round = 0; round < c.rounds; ++round) {
      SCOPED_TRACE(std::to_string(c.clients) + " clients, round " + std::to_string(round));
      ++day;
      StartServer();
      std::mutex mutex;
      std::set<std::string> acknowledged;
      std::atomic<int> answers{0};
      std::vector<std::thread> threads;
      for (int k = 0; k < c.clients; ++k) {
        threads.emplace_back([&, k] {
          Client client;
          client.Connect(Options());
          // Until the link goes with the server; an hour of seconds bounds the loop.
          for (int n = 0; n < 3600; ++n) {
            const DateTime when{2012, 1 + day / 28, 1 + day % 28, k, n / 60, n % 60, 0};
            try {
              if (client.CallProcedure("saveTIMCDA", testing::PunchParams("10025", when))[0]
                      .value != Value{std::string("1")}) {
                ADD_FAILURE() << "punch refused: " << when.ToText();
              }
            } catch (const ClientError&) {
              return;
            }
            std::lock_guard lock(mutex);
            acknowledged.insert(when.ToText());
            ++answers;
          }
        });
      }
      // Killed at a count that differs by round, so the kill meets the commits at other points.
      const int kill_at = 20 * c.clients + 7 * round;
      const bool reached = test_support::Eventually([&] { return answers >= kill_at; }, 20000);
      server_->Kill();
      for (auto& t : threads) t.join();
      ASSERT_TRUE(reached) << "the clients never got " << kill_at << " answers";

      // Beyond those, at most the call each client had under way.
      ExpectStoredAfterRestart(day, acknowledged, static_cast<size_t>(c.clients));
    }
  }
}

// One client keeps a full window of calls in flight: an answer that went out before the commit
// holding its call would be lost with the process.
TEST_F(KillUnderLoadTest, EveryAcknowledgedPunchSurvivesAKillWithAFullWindow) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int day = 100 + round;
    StartServer();
    std::mutex mutex;
    std::set<std::string> acknowledged;
    std::atomic<int> answers{0};
    std::atomic<size_t> window{0};
    std::thread sender([&] {
      Client client;
      client.Connect(Options());
      window = client.window();
      std::vector<std::string> sent;  // of the calls in flight, oldest first
      const auto take = [&] {
        const bool stored = client.ReceiveCall()[0].value == Value{std::string("1")};
        EXPECT_TRUE(stored) << "punch refused: " << sent.front();
        std::lock_guard lock(mutex);
        acknowledged.insert(sent.front());
        sent.erase(sent.begin());
        ++answers;
      };
      try {
        for (int n = 0; n < 24 * 3600; ++n) {
          if (client.in_flight() == client.window()) take();
          const DateTime when{2012, 1 + day / 28, 1 + day % 28, n / 3600, n / 60 % 60, n % 60, 0};
          client.SendCall("saveTIMCDA", testing::PunchParams("10025", when));
          sent.push_back(when.ToText());
        }
      } catch (const ClientError&) {
        // The link went with the server.
      }
    });
    const int kill_at = 300 + 37 * round;
    const bool reached = test_support::Eventually([&] { return answers >= kill_at; }, 20000);
    server_->Kill();
    sender.join();
    ASSERT_TRUE(reached) << "the client never got " << kill_at << " answers";
    ASSERT_EQ(window, size_t{kDefaultWindow});

    // Beyond those, at most the window that was in flight.
    ExpectStoredAfterRestart(day, acknowledged, window);
  }
}

}  // namespace
}  // namespace dataserver
