# libsodium as the target hrm_sodium: Debian's package natively, the cross-built static library
# under HRM_SODIUM_PREFIX (scripts/build-libsodium-mingw.sh) for the mingw builds.
add_library(hrm_sodium INTERFACE)
if(HRM_SODIUM_PREFIX)
  if(NOT EXISTS ${HRM_SODIUM_PREFIX}/lib/libsodium.a)
    message(FATAL_ERROR "libsodium missing under ${HRM_SODIUM_PREFIX}: run scripts/setup.sh")
  endif()
  target_include_directories(hrm_sodium SYSTEM INTERFACE ${HRM_SODIUM_PREFIX}/include)
  # Linked in: the deliverables import only system DLLs.
  target_compile_definitions(hrm_sodium INTERFACE SODIUM_STATIC)
  target_link_libraries(hrm_sodium INTERFACE ${HRM_SODIUM_PREFIX}/lib/libsodium.a)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
  target_link_libraries(hrm_sodium INTERFACE PkgConfig::SODIUM)
endif()
