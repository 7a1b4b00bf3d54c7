// The system's ODBC headers: unixODBC's on POSIX; on Windows the driver manager's, which need the
// Windows types declared first.
#pragma once

#ifdef _WIN32
#include <windows.h>
// The store speaks the narrow calls on every system; UNICODE must not turn them into the W ones.
#define SQL_NOUNICODEMAP
#endif
// After windows.h on Windows.
#include <sql.h>
#include <sqlext.h>
