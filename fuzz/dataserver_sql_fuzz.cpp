// Fuzzes the dataserver's T-SQL tokenizer and translator (for SQLite and for PostgreSQL) with the
// SQL text a client sends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "dataserver/store/store_error.h"
#include "dataserver/store/tsql_translator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view sql(reinterpret_cast<const char*>(data), size);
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
