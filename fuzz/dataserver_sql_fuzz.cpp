// Fuzzes the dataserver's T-SQL tokenizer, statement shapes and translator (for SQLite and for
// PostgreSQL) with the SQL text a client sends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "dataserver/store/statement_shapes.h"
#include "dataserver/store/store_error.h"
#include "dataserver/store/tsql_translator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view sql(reinterpret_cast<const char*>(data), size);
  static const dataserver::StatementShapes tsql(dataserver::LexRules::kTsql);
  static const dataserver::StatementShapes postgresql(dataserver::LexRules::kPostgresql);
  for (const auto* shapes : {&tsql, &postgresql}) {
    try {
      shapes->CheckStatement(sql);
      // An allowed text is one statement of the programs' own, whatever its holes hold.
      const auto dialect =
          shapes == &tsql ? dataserver::SqlDialect::kSqlite : dataserver::SqlDialect::kPostgresql;
      if (dataserver::TranslateScript(sql, dialect).size() != 1) std::abort();
    } catch (const dataserver::StoreError&) {
      // not allowed, or allowed and then refused by the translator
    }
  }
  for (const auto dialect :
       {dataserver::SqlDialect::kSqlite, dataserver::SqlDialect::kPostgresql}) {
    try {
      for (const auto& statement : dataserver::TranslateScript(sql, dialect)) {
        // Parameters are bound by bare name: a prefix left on one would never match a value.
        const auto* plain = std::get_if<dataserver::SqlStatement>(&statement);
        if (!plain) continue;
        for (const auto& name : plain->params) {
          if (name.empty() || name[0] == ':' || name[0] == '@') std::abort();
        }
      }
    } catch (const dataserver::StoreError&) {
      // refused with a clear error: what the store must do with text it cannot translate
    }
  }
  return 0;
}
