// What client statements may do on a SQLite connection: read and write the database's own tables
// and views with the functions the programs use, and nothing else.
#pragma once

#include <sqlite3.h>

#include <string>
#include <unordered_set>

namespace dataserver {

// Installs an authorizer on `db` for the object's lifetime. It checks only statements prepared
// inside a ClientScope: the server's own work (catalog set-up, procedure definitions, the
// transactions around calls) is not the client's and keeps what it needs.
class AccessPolicy {
 public:
  explicit AccessPolicy(sqlite3* db);
  ~AccessPolicy();
  AccessPolicy(const AccessPolicy&) = delete;
  AccessPolicy& operator=(const AccessPolicy&) = delete;

  // Statements prepared while one is held (and re-prepared while stepping) are the client's.
  class ClientScope {
   public:
    explicit ClientScope(AccessPolicy& policy);
    ~ClientScope() { policy_.enforcing_ = false; }
    ClientScope(const ClientScope&) = delete;
    ClientScope& operator=(const ClientScope&) = delete;

   private:
    AccessPolicy& policy_;
  };

 private:
  static int Authorize(void* self, int action, const char* first, const char* second,
                       const char* database, const char* view_or_trigger);
  int Check(int action, const char* first, const char* second, const char* database);
  // The tables and views of the main database, read again when its schema has changed.
  void LoadTables();

  sqlite3* db_;
  bool enforcing_ = false;
  int schema_version_ = -1;
  std::unordered_set<std::string> tables_;  // lower case; virtual tables left out
};

}  // namespace dataserver
