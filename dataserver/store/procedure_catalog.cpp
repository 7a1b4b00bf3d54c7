// Reading and writing the procedure catalog, with the body checked before it is stored.
#include "dataserver/store/procedure_catalog.h"

#include "dataserver/store/store_error.h"
#include "dataserver/store/transaction.h"
#include "dataserver/store/tsql_translator.h"
#include "dataserver/wire/protocol.h"

namespace dataserver {
namespace {

// Indexed by the enum's numeric value, so the order here must stay in step with ParamType. The
// same words stand in the CHECK lists of CreateCatalog; a word changed in one place only makes the
// insert fail.
constexpr const char* kTypeNames[] = {"", "integer", "text", "datetime"};
constexpr const char* kDirectionNames[] = {"", "in", "inout", "out"};

// The reverse of the name tables. The search starts at 1, so an empty text from the catalog throws
// rather than matching the placeholder in slot 0. With kTypeNames, "text" is found at index 2 and
// returned as the enum value 2.
template <typename Enum, size_t N>
Enum FromName(const char* const (&names)[N], const std::string& name) {
  for (size_t i = 1; i < N; ++i) {
    if (name == names[i]) return static_cast<Enum>(i);
  }
  throw StoreError(kErrorServer, "catalog holds an unknown parameter kind: " + name);
}

void CheckProcedure(const Procedure& p) {
  if (p.name.empty()) throw StoreError(kErrorParameter, "procedure without a name");
  for (size_t i = 0; i < p.params.size(); ++i) {
    const std::string& name = p.params[i].name;
    // The size test refuses both an empty name and a lone "@".
    if (name.size() < 2 || name[0] != '@') {
      throw StoreError(kErrorParameter, p.name + ": parameter names begin with @: " + name);
    }
    for (size_t k = 0; k < i; ++k) {
      if (SameName(p.params[k].name, name)) {
        throw StoreError(kErrorParameter, p.name + ": parameter " + name + " appears twice");
      }
    }
  }
  // The whole body is translated here only to check it; what gets stored is the original text,
  // which is translated again when the procedure runs.
  for (const Statement& s : TranslateScript(p.body)) {
    const auto* sql = std::get_if<SqlStatement>(&s);
    if (!sql) throw StoreError(kErrorUnsupportedSql, p.name + ": EXEC inside a procedure body");
    // The names in sql->params come without the '@' that info.name carries, so this match relies
    // on SameName treating both forms as equal.
    for (const std::string& used : sql->params) {
      bool declared = false;
      for (const ParamInfo& info : p.params) declared = declared || SameName(info.name, used);
      if (!declared) {
        throw StoreError(kErrorParameter, p.name + ": body uses undeclared parameter @" + used);
      }
    }
  }
}

}  // namespace

// Existing tables are left as they are, so a change to these definitions does not reach a database
// that already has them. The cascade works only while the connection has SQLite's foreign key
// enforcement on.
void CreateCatalog(Db& db) {
  db.Exec(
      "CREATE TABLE IF NOT EXISTS dataserver_procedure ("
      " name TEXT PRIMARY KEY COLLATE NOCASE,"
      " body TEXT NOT NULL);"
      "CREATE TABLE IF NOT EXISTS dataserver_procedure_param ("
      " procedure TEXT NOT NULL COLLATE NOCASE"
      "  REFERENCES dataserver_procedure(name) ON DELETE CASCADE,"
      " position INTEGER NOT NULL,"
      " name TEXT NOT NULL,"
      " type TEXT NOT NULL CHECK (type IN ('integer', 'text', 'datetime')),"
      " direction TEXT NOT NULL CHECK (direction IN ('in', 'inout', 'out')),"
      " PRIMARY KEY (procedure, position));");
}

// Replaces by deleting and inserting inside one savepoint, with Commit reached only after every
// parameter row is in. The check runs first, so a refused procedure touches no table.
void DefineProcedure(Db& db, const Procedure& procedure) {
  CheckProcedure(procedure);
  Transaction savepoint = Transaction::Savepoint(db, "define_procedure");
  // Removing the head row also removes its parameter rows through the cascade, which frees their
  // positions for the inserts below. For a new name it deletes nothing.
  Stmt remove(db.get(), "DELETE FROM dataserver_procedure WHERE name = ?1");
  remove.Bind(1, procedure.name);
  remove.Step();
  Stmt insert(db.get(), "INSERT INTO dataserver_procedure(name, body) VALUES (?1, ?2)");
  insert.Bind(1, procedure.name);
  insert.Bind(2, procedure.body);
  insert.Step();
  Stmt param(db.get(),
             "INSERT INTO dataserver_procedure_param(procedure, position, name, type, direction)"
             " VALUES (?1, ?2, ?3, ?4, ?5)");
  for (size_t i = 0; i < procedure.params.size(); ++i) {
    const ParamInfo& p = procedure.params[i];
    // SQLite refuses new bindings on a statement that has been stepped and not reset.
    param.Reset();
    param.Bind(1, procedure.name);
    // Positions count from 1: three parameters are stored as 1, 2 and 3, and LoadProcedure sorts
    // by them to restore the call order.
    param.Bind(2, static_cast<int64_t>(i + 1));
    param.Bind(3, p.name);
    param.Bind(4, std::string(kTypeNames[static_cast<int>(p.type)]));
    param.Bind(5, std::string(kDirectionNames[static_cast<int>(p.direction)]));
    param.Step();
  }
  savepoint.Commit();
}

std::optional<Procedure> LoadProcedure(Db& db, std::string_view name) {
  Stmt& head = db.Prepared("SELECT name, body FROM dataserver_procedure WHERE name = ?1");
  head.Bind(1, std::string(name));
  if (!head.Step()) return std::nullopt;
  Procedure p;
  // The spelling stored at definition, which may differ in letter case from the name asked for.
  p.name = ValueToText(head.Column(0));
  p.body = ValueToText(head.Column(1));
  // The columns are copied out before this, because the row is gone once the statement is reset.
  head.Reset();
  Stmt& params = db.Prepared(
      "SELECT name, type, direction FROM dataserver_procedure_param"
      " WHERE procedure = ?1 ORDER BY position");
  params.Bind(1, p.name);
  while (params.Step()) {
    ParamInfo info;
    info.name = ValueToText(params.Column(0));
    info.type = FromName<ParamType>(kTypeNames, ValueToText(params.Column(1)));
    info.direction = FromName<ParamDirection>(kDirectionNames, ValueToText(params.Column(2)));
    p.params.push_back(std::move(info));
  }
  params.Reset();
  return p;
}

}  // namespace dataserver
