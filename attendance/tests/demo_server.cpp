// The demo server over dataserver's own test process helper; the failing peer over asio.
#include "attendance/tests/demo_server.h"

#include <asio.hpp>
#include <atomic>
#include <fstream>
#include <stdexcept>

#include "dataserver/wire/messages.h"

namespace attendance::testing {

DemoServer::DemoServer(const std::string& password, DemoStore store) : password_(password) {
  if (store == DemoStore::kPostgresql) {
    // A non-null cluster_ is also what tells Start to serve PostgreSQL instead of the SQLite file.
    cluster_ = std::make_unique<test_support::PostgresCluster>();
    cluster_->CreateDatabase("hrm", DEMO_POSTGRESQL_SQL);
    // In a file, so the database's password is on no command line.
    std::ofstream(dir() / "connection") << cluster_->ConnectionString("hrm") << "\n";
  } else if (dataserver::testing::RunDataserver({"init-demo", dir_.Path("hrm.db")}) != 0) {
    throw std::runtime_error("dataserver init-demo failed");
  }
  if (!password_.empty()) std::ofstream(dir() / "password") << password_ << "\n";
  // Comes last because the server is started on the database and the files written above.
  Start();
}

void DemoServer::Start() {
  std::vector<std::string> extra = dataserver::testing::WithTestShapes();
  if (!password_.empty()) extra.insert(extra.end(), {"--password-file", dir_.Path("password")});
  if (cluster_) {
    extra.insert(extra.end(), {"--odbc-file", dir_.Path("connection"), "--dialect", "postgresql"});
  }
  // The old process must be gone before the new one is built, since both use the same port.
  // Assignment alone would build the new one first.
  process_.reset();
  process_ = std::make_unique<dataserver::testing::ServerProcess>(
      cluster_ ? "" : dir_.Path("hrm.db"), dir_.Path("server.log"),
      "127.0.0.1:" + std::to_string(port_), extra);
  // port_ is 0 at the first start, which lets the system choose; keeping the answer makes later
  // starts return to that port.
  port_ = process_->port();
}

struct FailingPeer::State {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor{io, {asio::ip::make_address("127.0.0.1"), 0}};
  std::atomic<bool> stopping{false};
};

namespace {

void Send(asio::ip::tcp::socket& socket, const dataserver::Message& message) {
  asio::write(socket, asio::buffer(dataserver::EncodeFrame(message)));
}

dataserver::Message Receive(asio::ip::tcp::socket& socket) {
  std::array<std::uint8_t, dataserver::kFrameHeaderBytes> header{};
  // Reads exactly one header, then as many bytes as it announces. A closed connection throws, and
  // that is what ends a session.
  asio::read(socket, asio::buffer(header));
  std::vector<std::uint8_t> payload(dataserver::ParsePayloadLength(header));
  asio::read(socket, asio::buffer(payload));
  return dataserver::DecodePayload(payload);
}

}  // namespace

FailingPeer::FailingPeer(std::int32_t code) : state_(std::make_unique<State>()) {
  port_ = state_->acceptor.local_endpoint().port();
  thread_ = std::thread([this, code] {
    // Clients are served one at a time; the next is accepted when the current one has gone.
    for (;;) {
      asio::ip::tcp::socket socket(state_->io);
      std::error_code error;
      state_->acceptor.accept(socket, error);
      if (error || state_->stopping) return;
      try {
        Send(socket, dataserver::Challenge{});
        // The login is read but not looked at, so any password is accepted.
        Receive(socket);
        Send(socket, dataserver::LoginAccepted{});
        for (;;) {
          Receive(socket);
          Send(socket, dataserver::ErrorReply{code, "the peer fails every request"});
        }
      } catch (const std::exception&) {
        // the client went away
      }
    }
  });
}

FailingPeer::~FailingPeer() {
  // A blocking accept does not wake when the acceptor closes: a last connection wakes it.
  state_->stopping = true;
  asio::io_context io;
  asio::ip::tcp::socket wake(io);
  std::error_code ignored;
  wake.connect({asio::ip::make_address("127.0.0.1"), port_}, ignored);
  thread_.join();
}

std::uint16_t FreePort() {
  asio::io_context io;
  asio::ip::tcp::acceptor probe(io, {asio::ip::make_address("127.0.0.1"), 0});
  // The probe closes on return, so the port is free but not reserved.
  return probe.local_endpoint().port();
}

}  // namespace attendance::testing
