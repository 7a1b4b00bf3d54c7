// WriteSystemLogError over syslog(3).
#include <syslog.h>

#include <string>

#include "platform/system_log.h"

namespace platform {

void WriteSystemLogError(std::string_view source, std::string_view text) {
  // openlog keeps the pointer: the name must outlive the call, so it is held until the next one.
  static std::string ident;
  ident.assign(source);
  openlog(ident.c_str(), LOG_PID, LOG_DAEMON);
  syslog(LOG_ERR, "%.*s", static_cast<int>(text.size()), text.data());
  closelog();
}

}  // namespace platform
