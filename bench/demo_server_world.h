// What the punch benchmarks stand on: two demo HRM databases in a temporary folder, one served by
// an in-process dataserver on a free loopback port, the other for the raw SQLite reference.
#pragma once

#include <asio.hpp>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>

#include "dataserver/server/server.h"
#include "dataserver/store/demo_database.h"
#include "dataserver/store/sqlite_session.h"
#include "dataserver/store/statement_shapes.h"

namespace bench {

// The statements the benchmarks arrange the served database with, besides the programs' own:
// the punches emptied, and a device made due now and in the next minute (with its port).
constexpr std::string_view kArrangingShapes[] = {
    "delete from TIMCDA",
    "update TIMMAC set MAC007 = CONVERT(char(5),getdate(),108) || ',' || "
    "CONVERT(char(5), datetime(getdate(), '+1 minute'), 108) where MAC001 = 1",
    "update TIMMAC set MAC010 = 1, MAC007 = CONVERT(char(5),getdate(),108) || ',' || "
    "CONVERT(char(5), datetime(getdate(), '+1 minute'), 108) where MAC001 = 1",
};

class DemoServerWorld {
 public:
  explicit DemoServerWorld(const std::string& name)
      : dir_(std::filesystem::temp_directory_path() /
             (name + "_" + std::to_string(std::random_device{}()))) {
    std::filesystem::create_directories(dir_);
    dataserver::CreateDemoDatabase(ServedDb());
    dataserver::CreateDemoDatabase(RawDb());
    dataserver::ServerOptions options;
    store_ = std::make_shared<dataserver::SqliteStore>(ServedDb());
    options.store = store_;
    options.listen = {asio::ip::make_address("127.0.0.1"), 0};
    auto shapes = std::make_shared<dataserver::StatementShapes>(dataserver::LexRules::kTsql);
    for (std::string_view shape : kArrangingShapes) shapes->Add(shape);
    options.shapes = shapes;
    server_.emplace(io_, options, [](const std::string&) {});
    server_thread_ = std::thread([this] { io_.run(); });
  }

  ~DemoServerWorld() {
    work_.reset();
    io_.stop();
    server_thread_.join();
    server_.reset();
    std::filesystem::remove_all(dir_);
  }

  DemoServerWorld(const DemoServerWorld&) = delete;
  DemoServerWorld& operator=(const DemoServerWorld&) = delete;

  const std::filesystem::path& Dir() const { return dir_; }
  std::string ServedDb() const { return (dir_ / "served.db").string(); }
  std::string RawDb() const { return (dir_ / "raw.db").string(); }
  uint16_t Port() const { return server_->local_endpoint().port(); }
  // The commits the served database has made: one sync of the disk each.
  uint64_t Commits() const { return store_->Counts().commits; }

 private:
  std::filesystem::path dir_;
  std::shared_ptr<const dataserver::Store> store_;
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
  std::optional<dataserver::Server> server_;
  std::thread server_thread_;
};

}  // namespace bench
