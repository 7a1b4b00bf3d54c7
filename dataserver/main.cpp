// dataserver: serves an HRM database to the download programs, or creates a demo database.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <asio.hpp>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>

#include "dataserver/server/server.h"
#include "dataserver/store/account_check.h"
#include "dataserver/store/demo_database.h"
#include "dataserver/store/odbc_store.h"
#include "dataserver/store/schema_check.h"
#include "dataserver/store/sqlite_session.h"
#include "dataserver/wire/protocol.h"
#include "platform/service_program.h"
#include "server_support/listen_address.h"
#include "server_support/log_text.h"
#include "server_support/server_run.h"

namespace {

// The password from the file (its first line) or DATASERVER_PASSWORD; an empty variable means
// none, an empty file is a mistake (a file meant to hold the password).
std::optional<std::string> LoadPassword(const std::string& file) {
  std::string password;
  if (!file.empty()) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read the password file " + file);
    std::getline(in, password);
    if (!password.empty() && password.back() == '\r') password.pop_back();
    if (password.empty()) {
      throw std::runtime_error("the password file " + file +
                               " holds no password on its first line; refusing to serve "
                               "without a password: set one with --password-file FILE or "
                               "DATASERVER_PASSWORD, or pass --no-password to serve anyone "
                               "who reaches the port");
    }
  } else if (const char* env = std::getenv("DATASERVER_PASSWORD")) {
    password = env;
  }
  if (password.empty()) return std::nullopt;
  return password;
}

// The first line of a file: a connection string kept out of command lines and `ps`.
std::string FirstLineOf(const std::string& file, const std::string& what) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the " + what + " file " + file);
  std::string line;
  std::getline(in, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty()) throw std::runtime_error("the " + what + " file " + file + " is empty");
  return line;
}

// Where the database is: a SQLite file, or an ODBC connection string given or read from a file.
struct StoreChoice {
  std::string db;
  std::string odbc;
  std::string odbc_file;
  std::string dialect = "sqlserver";

  // How client texts are read: PostgreSQL has quoting of its own.
  dataserver::LexRules Rules() const {
    return db.empty() && dialect == "postgresql" ? dataserver::LexRules::kPostgresql
                                                 : dataserver::LexRules::kTsql;
  }
  dataserver::OdbcSettings Odbc() const {
    dataserver::OdbcSettings settings;
    settings.connection_string = odbc_file.empty() ? odbc : FirstLineOf(odbc_file, "connection");
    settings.dialect = dialect == "postgresql" ? dataserver::OdbcDialect::kPostgresql
                                               : dataserver::OdbcDialect::kSqlServer;
    return settings;
  }
  // Opening the store fails early on a missing or unusable database, and on a SQLite file that
  // cannot be written. Each request runs within `statement_limit`, the recalculation on an ODBC
  // database within `recalc_limit`.
  std::shared_ptr<const dataserver::Store> Open(
      std::chrono::milliseconds statement_limit = dataserver::kDefaultStatementLimit,
      std::chrono::seconds recalc_limit = dataserver::OdbcSettings{}.recalc_timeout) const {
    if (!db.empty()) return std::make_shared<dataserver::SqliteStore>(db, statement_limit);
    dataserver::OdbcSettings settings = Odbc();
    settings.query_timeout = std::chrono::ceil<std::chrono::seconds>(statement_limit);
    settings.recalc_timeout = recalc_limit;
    return std::make_shared<dataserver::OdbcStore>(settings);
  }
};

// Adds --db, --odbc, --odbc-file and --dialect to a command; exactly one place must be given.
void AddStoreOptions(CLI::App* command, StoreChoice& choice, bool with_db) {
  std::vector<CLI::Option*> places;
  if (with_db) places.push_back(command->add_option("--db", choice.db, "the SQLite database file"));
  places.push_back(command->add_option(
      "--odbc", choice.odbc,
      "an ODBC connection string (shown by ps: prefer --odbc-file when it holds a password)"));
  places.push_back(command->add_option("--odbc-file", choice.odbc_file,
                                       "file whose first line is the ODBC connection string"));
  for (auto* a : places) {
    for (auto* b : places) {
      if (a != b) a->excludes(b);
    }
  }
  command->add_option("--dialect", choice.dialect, "how SQL texts reach an ODBC database")
      ->check(CLI::IsMember({"sqlserver", "postgresql"}))
      ->capture_default_str();
  command->callback([places, command] {
    for (auto* o : places) {
      if (o->count() > 0) return;
    }
    throw CLI::RequiredError(command->get_name() + " needs " +
                             (places.size() == 3 ? std::string("--db, ") : std::string()) +
                             "--odbc or --odbc-file");
  });
}

bool IsLoopback(const asio::ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).is_loopback();
  }
  return address.is_loopback();
}

// Without a password anyone who reaches the port reads and writes the whole database: only this
// machine may, unless --no-password says the open port is meant.
void CheckPasswordNeed(const dataserver::ServerOptions& options, const std::string& listen,
                       bool no_password) {
  if (no_password && options.password) {
    throw std::runtime_error("--no-password contradicts the password in DATASERVER_PASSWORD");
  }
  if (options.password || no_password || IsLoopback(options.listen.address())) return;
  throw std::runtime_error("refusing to serve " + listen +
                           " without a password: set one with --password-file FILE or "
                           "DATASERVER_PASSWORD, or pass --no-password to serve anyone who "
                           "reaches the port");
}

struct Settings {
  StoreChoice store;
  std::string listen = "127.0.0.1:" + std::to_string(dataserver::kDefaultPort);
  std::string password_file;
  bool no_password = false;
  int statement_seconds = 30;
  int recalc_seconds = 3600;
  int idle_seconds = 1800;
  int max_connections = 200;
  std::vector<std::string> allow_sql;
};

int Serve(const Settings& settings) {
  std::mutex log_mutex;
  // Lines carry names and texts from clients: escaped, so none can forge a line.
  const dataserver::LogSink log = [&log_mutex](const std::string& line) {
    const std::string text = server_support::EscapeControls(line);
    std::lock_guard lock(log_mutex);
    std::cerr << "dataserver: " << text << std::endl;
  };
  dataserver::ServerOptions options;
  options.listen = server_support::ParseListenAddress(settings.listen);
  options.password = LoadPassword(settings.password_file);
  options.statement_limit = std::chrono::seconds(settings.statement_seconds);
  options.idle_limit = std::chrono::seconds(settings.idle_seconds);
  options.max_connections = static_cast<size_t>(settings.max_connections);
  auto shapes = std::make_shared<dataserver::StatementShapes>(settings.store.Rules());
  for (const std::string& file : settings.allow_sql) shapes->AddFile(file);
  options.shapes = shapes;
  CheckPasswordNeed(options, settings.listen, settings.no_password);
  options.store =
      settings.store.Open(options.statement_limit, std::chrono::seconds(settings.recalc_seconds));
  asio::io_context io;
  {
    // Ended before the io_context: it stops the statements still running and waits for them.
    dataserver::Server server(io, options, log);
    server_support::RunUntilSignalled(io, [&] {
      const std::string where = server_support::ListenAddressText(server.local_endpoint());
      log("serving " + options.store->Describe() + " on " + where +
          (options.password ? ", password required" : ", no password") + "; clients may send " +
          std::to_string(options.shapes->Texts().size()) + " statement shapes");
      server_support::AnnounceListening(server.local_endpoint());
    });
  }
  // What a benchmark reads for the commits per second: each commit is one sync of the disk.
  const dataserver::CommitCounts counts = options.store->Counts();
  if (counts.requests > 0) {
    log("committed " + std::to_string(counts.requests) + " writing requests in " +
        std::to_string(counts.commits) + " commits");
  }
  log("stopped");
  return 0;
}

// Prints one line per object the programs use that the database lacks; 0 when none is missing.
int Check(const StoreChoice& choice) {
  const auto store = choice.Open();
  const auto session = store->OpenSession();
  const auto missing = dataserver::MissingObjects(*session);
  for (const std::string& line : missing) std::cout << line << "\n";
  if (choice.db.empty()) {
    if (const auto warning =
            dataserver::PrivilegedAccountWarning(*session, choice.Odbc().dialect)) {
      std::cout << *warning << "\n";
    }
  }
  if (missing.empty()) {
    std::cout << "all objects the programs use are present in " << store->Describe() << "\n";
  }
  std::cout << std::flush;
  return missing.empty() ? 0 : 1;
}

// The command line without the program name, as a console gives it or the service's settings.
int RunCommandLine(std::vector<std::string> args) {
  CLI::App app{"dataserver: the HRM data-access server", "dataserver"};
  app.require_subcommand(1);
  Settings settings;
  StoreChoice& store = settings.store;
  auto* serve = app.add_subcommand("serve", "serve an HRM database to the download programs");
  AddStoreOptions(serve, store, true);
  serve
      ->add_option("--listen", settings.listen,
                   "ADDRESS:PORT to listen on (port 0: any free port); an address other than "
                   "loopback needs a password or --no-password")
      ->capture_default_str();
  auto* file_option =
      serve->add_option("--password-file", settings.password_file,
                        "file whose first line is the login password (else DATASERVER_PASSWORD)");
  serve
      ->add_flag("--no-password", settings.no_password,
                 "serve without a password also on an address other than loopback")
      ->excludes(file_option);
  serve
      ->add_option("--statement-seconds", settings.statement_seconds,
                   "time one request may run before it is stopped with an error")
      ->check(CLI::Range(1, 24 * 3600))
      ->capture_default_str();
  serve
      ->add_option("--recalc-seconds", settings.recalc_seconds,
                   "time the attendance recalculation (\"Exec AutoCalEmpKQ \") may run on an ODBC "
                   "database before it is stopped with an error")
      ->check(CLI::Range(1, 7 * 24 * 3600))
      ->capture_default_str();
  serve
      ->add_option("--idle-seconds", settings.idle_seconds,
                   "close a logged-in connection silent this long (the client reopens it)")
      ->check(CLI::Range(1, 7 * 24 * 3600))
      ->capture_default_str();
  serve
      ->add_option("--max-connections", settings.max_connections,
                   "connections served at once; more are closed as they arrive (each takes "
                   "about four file descriptors)")
      ->check(CLI::Range(1, 100000))
      ->capture_default_str();
  serve
      ->add_option("--allow-sql", settings.allow_sql,
                   "file of further statement shapes clients may send, one per line as a "
                   "program sends it (its literals and :name markers stand for any value; lines "
                   "starting with # are skipped); may be given again")
      ->check(CLI::ExistingFile);
  std::string demo_file;
  auto* init = app.add_subcommand("init-demo", "create a demo HRM database in a new file");
  init->add_option("FILE", demo_file, "the database file to create")->required();
  auto* check = app.add_subcommand(
      "check", "tell whether a database has the views, tables and procedures the programs use");
  AddStoreOptions(check, store, true);
  std::reverse(args.begin(), args.end());
  try {
    app.parse(args);
  } catch (const CLI::ParseError& e) {
    return app.exit(e);
  }
  try {
    if (*serve) return Serve(settings);
    if (*check) return Check(store);
    dataserver::CreateDemoDatabase(demo_file);
    std::cout << "created demo database " << demo_file << std::endl;
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "dataserver: " << e.what() << std::endl;
    return 1;
  }
}

const platform::ServiceProgram kService = server_support::ServerService(
    "HrmDataServer", "HRM data-access server",
    "Serves the HRM database to the attendance download programs.", RunCommandLine);

}  // namespace

int main(int argc, char** argv) {
  return platform::RunServerMain(argc, argv, kService);
}
