# SQLite as the target hrm_sqlite: Debian's package natively, the cross-built static library under
# HRM_SQLITE_PREFIX (scripts/build-sqlite-mingw.sh) for the mingw builds.
add_library(hrm_sqlite INTERFACE)
if(HRM_SQLITE_PREFIX)
  if(NOT EXISTS ${HRM_SQLITE_PREFIX}/lib/libsqlite3.a)
    message(FATAL_ERROR "SQLite missing under ${HRM_SQLITE_PREFIX}: run scripts/setup.sh")
  endif()
  target_include_directories(hrm_sqlite SYSTEM INTERFACE ${HRM_SQLITE_PREFIX}/include)
  target_link_libraries(hrm_sqlite INTERFACE ${HRM_SQLITE_PREFIX}/lib/libsqlite3.a)
else()
  find_package(SQLite3 REQUIRED)
  target_link_libraries(hrm_sqlite INTERFACE SQLite::SQLite3)
endif()
