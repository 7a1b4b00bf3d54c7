// The system log's entries over syslog(3).
#include <syslog.h>

#include <string>

#include "platform/system_log.h"

namespace platform {
namespace {

void Write(int priority, std::string_view source, std::string_view text) {
  // openlog keeps the pointer: the name must outlive the call, so it is held until the next one.
  static std::string ident;
  ident.assign(source);
  openlog(ident.c_str(), LOG_PID, LOG_DAEMON);
  syslog(priority, "%.*s", static_cast<int>(text.size()), text.data());
  closelog();
}

}  // namespace

void WriteSystemLogError(std::string_view source, std::string_view text) {
  Write(LOG_ERR, source, text);
}

void WriteSystemLogInfo(std::string_view source, std::string_view text) {
  Write(LOG_INFO, source, text);
}

}  // namespace platform
