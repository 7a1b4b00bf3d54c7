// Runs translated statements and catalog procedure bodies on one SQLite connection.
#include "dataserver/store/request_runner.h"

#include <optional>

#include "dataserver/store/exec_call.h"
#include "dataserver/store/procedure_catalog.h"
#include "dataserver/store/store_error.h"
#include "dataserver/wire/protocol.h"

namespace dataserver {
namespace {

const char* TypeName(ParamType t) {
  switch (t) {
    case ParamType::kInteger:
      return "an integer";
    case ParamType::kText:
      return "a text";
    case ParamType::kDateTime:
      return "a date-time";
  }
  return "?";
}

// A value sent for a parameter, checked against its declared type.
Value CoerceInput(const Value& v, const ParamInfo& p, std::string_view procedure) {
  if (IsNull(v)) return v;
  if (p.type == ParamType::kInteger && std::holds_alternative<int64_t>(v)) return v;
  if (p.type == ParamType::kText && std::holds_alternative<std::string>(v)) return v;
  if (p.type == ParamType::kDateTime) {
    if (std::holds_alternative<DateTime>(v)) return v;
    if (const auto* s = std::get_if<std::string>(&v)) {
      if (auto t = DateTime::Parse(*s)) return *t;
    }
  }
  throw StoreError(kErrorParameter, std::string(procedure) + ": parameter " + p.name + " expects " +
                                        TypeName(p.type));
}

// A value the body selected for an output parameter, in the parameter's declared type.
Value CoerceOutput(const Value& v, const ParamInfo& p, std::string_view procedure) {
  if (auto value = AsParamType(v, p.type)) return *value;
  throw StoreError(kErrorSql, std::string(procedure) + " set " + p.name +
                                  " to a value that is not " + TypeName(p.type));
}

Procedure Require(Db& db, std::string_view name) {
  auto p = LoadProcedure(db, name);
  if (!p) throw StoreError(kErrorNoSuchProcedure, "no procedure named " + std::string(name));
  return *std::move(p);
}

// Binds the statement's parameters from `values` (matched by name); every value must be used.
void BindByName(Stmt& stmt, const SqlStatement& s, const std::vector<Param>& values) {
  for (size_t i = 0; i < s.params.size(); ++i) {
    const Param* found = nullptr;
    for (const Param& p : values) {
      if (SameName(p.name, s.params[i])) found = &p;
    }
    if (!found) throw StoreError(kErrorParameter, "no value for parameter :" + s.params[i]);
    stmt.Bind(static_cast<int>(i + 1), found->value);
  }
  for (const Param& p : values) {
    bool used = false;
    for (const std::string& name : s.params) used = used || SameName(name, p.name);
    if (!used)
      throw StoreError(kErrorParameter, "parameter " + p.name + " is not in the statement");
  }
}

size_t ValueSize(const Value& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return s->size() + 5;
  return 9;
}

// Steps through the statement; keeps the rows when `rows` is given, bounded by the frame size.
void Collect(Stmt& stmt, ResultSet* rows) {
  size_t bytes = 0;
  if (rows) {
    for (int c = 0; c < stmt.ColumnCount(); ++c) rows->columns.push_back(stmt.ColumnName(c));
  }
  while (stmt.Step()) {
    if (!rows) continue;
    std::vector<Value> row;
    for (int c = 0; c < stmt.ColumnCount(); ++c) {
      row.push_back(stmt.Column(c));
      bytes += ValueSize(row.back());
    }
    if (bytes > kMaxPayloadBytes) {
      stmt.Reset();
      throw StoreError(kErrorResultTooLarge, "the result does not fit in one reply");
    }
    rows->rows.push_back(std::move(row));
  }
}

// The procedure's parameter values in catalog order, from the values sent (matched by name and
// checked against the declared types); output parameters not sent start as NULL.
std::vector<Param> BindInputs(const Procedure& proc, const std::vector<Param>& params) {
  std::vector<Value> values(proc.params.size());
  std::vector<bool> given(proc.params.size(), false);
  for (const Param& p : params) {
    size_t i = 0;
    while (i < proc.params.size() && !SameName(proc.params[i].name, p.name)) ++i;
    if (i == proc.params.size()) {
      throw StoreError(kErrorParameter, proc.name + " has no parameter " + p.name);
    }
    if (given[i]) throw StoreError(kErrorParameter, proc.name + ": " + p.name + " given twice");
    values[i] = CoerceInput(p.value, proc.params[i], proc.name);
    given[i] = true;
  }
  std::vector<Param> env;
  for (size_t i = 0; i < proc.params.size(); ++i) {
    if (!given[i] && proc.params[i].direction != ParamDirection::kOut) {
      throw StoreError(kErrorParameter, proc.name + " expects parameter " + proc.params[i].name);
    }
    env.push_back({proc.params[i].name, values[i]});
  }
  return env;
}

// Runs the body's translated statements with the parameter values of `env`; returns the first
// row that the last statement selects (no row when it selects none).
ResultSet RunBody(Db& db, const Procedure& proc, const std::vector<Statement>& statements,
                  const std::vector<Param>& env) {
  ResultSet last_row;
  for (size_t i = 0; i < statements.size(); ++i) {
    const auto* s = std::get_if<SqlStatement>(&statements[i]);
    if (!s) throw StoreError(kErrorUnsupportedSql, proc.name + ": EXEC inside a procedure body");
    Stmt& stmt = db.Prepared(s->sql);
    for (size_t k = 0; k < s->params.size(); ++k) {
      const Param* found = nullptr;
      for (const Param& p : env) {
        if (SameName(p.name, s->params[k])) found = &p;
      }
      if (!found) {
        throw StoreError(kErrorParameter, proc.name + ": body uses undeclared @" + s->params[k]);
      }
      stmt.Bind(static_cast<int>(k + 1), found->value);
    }
    const bool last = i + 1 == statements.size();
    if (last && stmt.ColumnCount() > 0 && stmt.Step()) {
      for (int c = 0; c < stmt.ColumnCount(); ++c) {
        last_row.columns.push_back(stmt.ColumnName(c));
      }
      last_row.rows.emplace_back();
      for (int c = 0; c < stmt.ColumnCount(); ++c) last_row.rows[0].push_back(stmt.Column(c));
    }
    while (stmt.Step()) {
    }
    stmt.Reset();
  }
  return last_row;
}

// The in/out and out parameters in catalog order: the column of `last_row` named after each,
// else the value it was given.
std::vector<Param> CollectOutputs(const Procedure& proc, const std::vector<Param>& env,
                                  const ResultSet& last_row) {
  std::vector<Param> outputs;
  for (size_t i = 0; i < proc.params.size(); ++i) {
    const ParamInfo& p = proc.params[i];
    if (p.direction == ParamDirection::kIn) continue;
    Value v = env[i].value;
    if (!last_row.rows.empty()) {
      if (auto column = last_row.FindColumn(p.name)) {
        v = CoerceOutput(last_row.rows[0][*column], p, proc.name);
      }
    }
    outputs.push_back({p.name, std::move(v)});
  }
  return outputs;
}

}  // namespace

RequestRunner::RequestRunner(const std::string& path, std::chrono::milliseconds statement_limit)
    : db_(path, false), clock_(db_.get(), statement_limit), policy_(db_.get()) {}

RequestRunner::Request::Request(RequestRunner& runner, StatementClock::Limit limit)
    : limit_(limit), scope_(runner.policy_), deadline_(runner.clock_, limit) {
  runner.clock_.Check();
}

RequestRunner::Outcome RequestRunner::RunStatement(const SqlStatement& statement,
                                                   const std::vector<Param>& params,
                                                   bool want_rows) {
  db_.TrimCache();
  Outcome out;
  Stmt& stmt = db_.Prepared(statement.sql);
  BindByName(stmt, statement, params);
  Collect(stmt, want_rows ? &out.rows : nullptr);
  out.changes = sqlite3_changes64(db_.get());
  stmt.Reset();
  return out;
}

bool RequestRunner::IsReadOnly(const SqlStatement& statement) {
  db_.TrimCache();
  return sqlite3_stmt_readonly(db_.Prepared(statement.sql).get()) != 0;
}

std::vector<ParamInfo> RequestRunner::Describe(std::string_view name) {
  db_.TrimCache();
  return Require(db_, name).params;
}

const std::vector<Statement>& RequestRunner::TranslatedBody(const std::string& body) {
  // Bounded like the prepared statements: a client redefining procedures without end must not
  // grow the connection.
  constexpr size_t kMaxBodies = 64;
  if (const auto found = translated_bodies_.find(body); found != translated_bodies_.end()) {
    return found->second;
  }
  if (translated_bodies_.size() >= kMaxBodies) translated_bodies_.clear();
  return translated_bodies_.emplace(body, TranslateScript(body)).first->second;
}

void RequestRunner::BeginKeepingProcedures() {
  Stmt& version = db_.Prepared("PRAGMA data_version");
  version.Step();
  const int64_t now = sqlite3_column_int64(version.get(), 0);
  version.Reset();
  if (now != data_version_) procedures_.clear();
  data_version_ = now;
  keeping_ = true;
}

std::vector<Param> RequestRunner::RunProcedure(std::string_view name,
                                               const std::vector<Param>& params) {
  db_.TrimCache();
  std::optional<Procedure> read;
  const Procedure* found = nullptr;
  if (keeping_) {
    if (const auto kept = procedures_.find(std::string(name)); kept != procedures_.end()) {
      found = &kept->second;
    }
  }
  if (!found) {
    read = Require(db_, name);
    found = &*read;
    if (keeping_) {
      // Bounded: a client calling ever new names must not grow the connection.
      if (procedures_.size() >= 64) procedures_.clear();
      procedures_.insert_or_assign(std::string(name), *read);
    }
  }
  const Procedure& proc = *found;
  const std::vector<Param> env = BindInputs(proc, params);
  const ResultSet last_row = RunBody(db_, proc, TranslatedBody(proc.body), env);
  return CollectOutputs(proc, env, last_row);
}

}  // namespace dataserver
