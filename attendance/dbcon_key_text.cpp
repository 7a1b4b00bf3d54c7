// The setting DbConKeyText from a program's configuration or the environment.
#include "attendance/dbcon_key_text.h"

#include "attendance/dbcon_record.h"
#include "platform/environment.h"

namespace attendance {

std::string ReadDbConKeyText(const std::string& configured) {
  if (!configured.empty()) return configured;
  if (const auto env = platform::EnvironmentVariable("DBCON_KEY_TEXT"); env && !env->empty())
    return *env;
  return std::string(DbConKeyText);
}

}  // namespace attendance
