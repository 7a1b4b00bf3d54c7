// Calls sent ahead of their answers: answered in order, failing alone, one at a time with a peer
// of the older wire version.
#include <gtest/gtest.h>

#include <asio.hpp>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dataserver/server/server.h"
#include "dataserver/store/odbc_store.h"
#include "dataserver/store/sqlite_session.h"
#include "dataserver/tests/punch_params.h"
#include "dataserver/tests/server_fixture.h"
#include "tests/support/case_name.h"

namespace dataserver {
namespace {

using PipelineTest = testing::ServerFixture;

// Punch `n` of a run: every third of an unknown card, whose answer names the card, so an answer
// given to another call shows; the others of the demo's employee, stored.
struct Punch {
  std::string card;
  DateTime when;
  std::string okdata;
  std::string errorcode;
};

Punch PunchNumber(int n) {
  const DateTime when{2013, 3, 1 + n / 1440, n / 60 % 24, n % 60, 0, 0};
  if (n % 3 == 0) {
    std::string card = "U";
    card += std::to_string(n);
    std::string error = "unknown card ";
    error += card;
    return {card, when, "0", error};
  }
  return {"10025", when, "1", ""};
}

// The answer's @okdata and @errorcode.
std::pair<std::string, std::string> Outcome(const std::vector<Param>& outputs) {
  std::pair<std::string, std::string> out;
  for (const Param& p : outputs) {
    if (SameName(p.name, "@okdata")) out.first = ValueToText(p.value);
    if (SameName(p.name, "@errorcode")) out.second = ValueToText(p.value);
  }
  return out;
}

// The punch times stored for the demo employee, in the order they were inserted.
std::vector<std::string> StoredTimes(Client& client) {
  std::vector<std::string> times;
  for (const auto& row :
       client.Query("select CDA002 from TIMCDA where Cardno = '10025' order by rowid").rows) {
    times.push_back(ValueToText(row[0]));
  }
  return times;
}

TEST_F(PipelineTest, AnswersComeInOrderUnderAFullWindow) {
  StartServer();
  Client client;
  client.Connect(Options());
  ASSERT_EQ(client.protocol_version(), kProtocolVersion);
  ASSERT_EQ(client.window(), kDefaultWindow);
  // A whole window before the first answer is read, then the window kept full to the end.
  constexpr int kCalls = 1000;
  std::vector<std::string> expected_times;
  int answered = 0;
  const auto take = [&] {
    const Punch p = PunchNumber(answered);
    const auto [okdata, errorcode] = Outcome(client.ReceiveCall());
    EXPECT_EQ(okdata, p.okdata) << "call " << answered;
    EXPECT_EQ(errorcode, p.errorcode) << "call " << answered;
    ++answered;
  };
  for (int n = 0; n < kCalls; ++n) {
    if (client.in_flight() == client.window()) take();
    const Punch p = PunchNumber(n);
    client.SendCall("saveTIMCDA", testing::PunchParams(p.card, p.when));
    if (p.okdata == "1") expected_times.push_back(p.when.ToText());
    if (n == kDefaultWindow - 1) {
      EXPECT_EQ(client.in_flight(), kDefaultWindow);
    }
  }
  while (client.in_flight() > 0) take();
  EXPECT_EQ(answered, kCalls);
  EXPECT_EQ(StoredTimes(client), expected_times);
}

// A call that fails, or is refused, in the middle of a full window.
struct FailingCall {
  const char* name;
  std::string procedure;
  std::vector<Param> params;
  int32_t code;
};

class FailingCallTest : public PipelineTest, public ::testing::WithParamInterface<FailingCall> {};

TEST_P(FailingCallTest, FailsAloneAndTheOthersAreStored) {
  const FailingCall& failing = GetParam();
  StartServer();
  Client client;
  client.Connect(Options());
  constexpr int kMiddle = kDefaultWindow / 2;
  std::vector<std::string> expected_times;
  for (int n = 0; n < kDefaultWindow; ++n) {
    if (n == kMiddle) {
      client.SendCall(failing.procedure, failing.params);
      continue;
    }
    const DateTime when{2013, 4, 1, 8 + n / 60, n % 60, 0, 0};
    client.SendCall("saveTIMCDA", testing::PunchParams("10025", when));
    expected_times.push_back(when.ToText());
  }
  for (int n = 0; n < kDefaultWindow; ++n) {
    if (n != kMiddle) {
      EXPECT_EQ(Outcome(client.ReceiveCall()).first, "1") << "call " << n;
      continue;
    }
    try {
      client.ReceiveCall();
      ADD_FAILURE() << "the failing call was answered";
    } catch (const ClientError& e) {
      EXPECT_EQ(e.code(), failing.code) << e.what();
    }
    EXPECT_EQ(client.in_flight(), static_cast<size_t>(kDefaultWindow - kMiddle - 1));
  }
  ASSERT_TRUE(client.IsConnected());
  EXPECT_EQ(StoredTimes(client), expected_times);
}

const FailingCall kFailingCalls[] = {
    {"MistypedParameter", "saveTIMCDA",
     testing::PunchParams("10025", {2013, 4, 2, 8, 0, 0, 0}, std::string("x")), kErrorParameter},
    {"MissingProcedure", "saveNothing", {}, kErrorNoSuchProcedure},
    // Refused before the store: its refusal takes its place among the answers.
    {"ProcedureNotAllowed", "sp_configure", {}, kErrorSql},
    {"MissingParameter", "saveTIMCDA",
     [] {
       auto params = testing::PunchParams("10025", {2013, 4, 2, 9, 0, 0, 0});
       params.erase(params.begin());  // @saveclass
       return params;
     }(),
     kErrorParameter},
};
INSTANTIATE_TEST_SUITE_P(Window, FailingCallTest, ::testing::ValuesIn(kFailingCalls),
                         test_support::CaseName());

// Servers and clients of either wire version, on one database file.
struct VersionCase {
  const char* name;
  uint8_t server_version;
  uint16_t server_window;
  uint8_t client_version;
  uint8_t agreed_version;
  size_t agreed_window;
};

class WireVersionTest : public PipelineTest, public ::testing::WithParamInterface<VersionCase> {
 protected:
  void StartInProcess(uint8_t version, uint16_t window) {
    ServerOptions options;
    options.store = std::make_shared<SqliteStore>(db_);
    options.listen = {asio::ip::make_address("127.0.0.1"), 0};
    options.protocol_version = version;
    options.window = window;
    auto shapes = std::make_shared<StatementShapes>(LexRules::kTsql);
    shapes->AddFile(testing::TestShapesFile());
    options.shapes = shapes;
    inproc_.emplace(io_, options, [this](const std::string& line) {
      std::lock_guard lock(log_mutex_);
      log_lines_.push_back(line);
    });
    thread_ = std::thread([this] { io_.run(); });
  }
  void TearDown() override {
    work_.reset();
    io_.stop();
    if (thread_.joinable()) thread_.join();
    inproc_.reset();
  }
  size_t Logins() {
    std::lock_guard lock(log_mutex_);
    size_t n = 0;
    for (const auto& line : log_lines_) n += line.ends_with("logged in");
    return n;
  }

  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
  std::optional<Server> inproc_;
  std::thread thread_;
  std::mutex log_mutex_;
  std::vector<std::string> log_lines_;
};

TEST_P(WireVersionTest, AgreeOnTheWindowAndStoreEveryCall) {
  const VersionCase& c = GetParam();
  StartInProcess(c.server_version, c.server_window);
  ConnectOptions options;
  options.port = inproc_->local_endpoint().port();
  options.protocol_version = c.client_version;
  Client client;
  client.Connect(options);
  EXPECT_EQ(client.protocol_version(), c.agreed_version);
  EXPECT_EQ(client.window(), c.agreed_window);
  // A window's worth of calls, as the download sends them: never more in flight than agreed.
  std::vector<std::string> expected_times;
  size_t most_in_flight = 0;
  for (int n = 0; n < 2 * kDefaultWindow; ++n) {
    if (client.in_flight() == client.window()) {
      EXPECT_EQ(Outcome(client.ReceiveCall()).first, "1");
    }
    const DateTime when{2013, 5, 1, 8 + n / 60, n % 60, 0, 0};
    client.SendCall("saveTIMCDA", testing::PunchParams("10025", when));
    expected_times.push_back(when.ToText());
    most_in_flight = std::max(most_in_flight, client.in_flight());
  }
  while (client.in_flight() > 0) EXPECT_EQ(Outcome(client.ReceiveCall()).first, "1");
  EXPECT_EQ(most_in_flight, c.agreed_window);
  EXPECT_EQ(StoredTimes(client), expected_times);
  // One session: a newer login an older server refused as malformed opened none.
  EXPECT_EQ(Logins(), 1u);
}

const VersionCase kVersionCases[] = {
    {"OlderServerIsAnsweredOneCallAtATime", 1, kDefaultWindow, kProtocolVersion, 1, 1},
    {"OlderClientIsServedOneCallAtATime", kProtocolVersion, kDefaultWindow, 1, 1, 1},
    {"BothNewer", kProtocolVersion, kDefaultWindow, kProtocolVersion, kProtocolVersion,
     kDefaultWindow},
    {"ServerWindowBelowTheClients", kProtocolVersion, 8, kProtocolVersion, kProtocolVersion, 8},
};
INSTANTIATE_TEST_SUITE_P(Peers, WireVersionTest, ::testing::ValuesIn(kVersionCases),
                         test_support::CaseName());

// The window's savepoints as each dialect writes them.
TEST(OdbcWindow, SavepointStatementsOfEachDialect) {
  const struct {
    OdbcDialect dialect;
    SavepointTexts texts;
  } cases[] = {
      {OdbcDialect::kSqlServer, {"SAVE TRANSACTION w3", "ROLLBACK TRANSACTION w3"}},
      {OdbcDialect::kPostgresql, {"SAVEPOINT w3", "ROLLBACK TO SAVEPOINT w3"}},
  };
  for (const auto& c : cases) {
    const SavepointTexts texts = SavepointsOf(c.dialect, "w3");
    EXPECT_EQ(texts.set, c.texts.set);
    EXPECT_EQ(texts.undo, c.texts.undo);
  }
}

}  // namespace
}  // namespace dataserver
