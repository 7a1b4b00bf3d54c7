# libsodium as the target hrm_sodium (scripts/build-libsodium-mingw.sh for the mingw builds),
# linked in there: the deliverables import only system DLLs.
include(CrossBuiltLibrary)
if(NOT HRM_SODIUM_PREFIX)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
endif()
hrm_cross_built_library(hrm_sodium NAME libsodium PREFIX "${HRM_SODIUM_PREFIX}"
                        ARCHIVE libsodium.a NATIVE PkgConfig::SODIUM DEFINITIONS SODIUM_STATIC)
