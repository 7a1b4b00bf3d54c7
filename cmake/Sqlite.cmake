# SQLite as the target hrm_sqlite (scripts/build-sqlite-mingw.sh for the mingw builds).
include(CrossBuiltLibrary)
if(NOT HRM_SQLITE_PREFIX)
  find_package(SQLite3 REQUIRED)
endif()
hrm_cross_built_library(hrm_sqlite NAME SQLite PREFIX "${HRM_SQLITE_PREFIX}"
                        ARCHIVE libsqlite3.a NATIVE SQLite::SQLite3)
