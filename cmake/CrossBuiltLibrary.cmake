# A library as an INTERFACE target: Debian's package natively, for the mingw builds the static
# library that scripts/setup.sh cross-builds from Debian's source package under a prefix.
#   hrm_cross_built_library(TARGET NAME text PREFIX dir ARCHIVE file NATIVE targets...
#                           [DEFINITIONS defs...])
function(hrm_cross_built_library target)
  cmake_parse_arguments(arg "" "NAME;PREFIX;ARCHIVE" "NATIVE;DEFINITIONS" ${ARGN})
  add_library(${target} INTERFACE)
  if(arg_PREFIX)
    if(NOT EXISTS ${arg_PREFIX}/lib/${arg_ARCHIVE})
      message(FATAL_ERROR "${arg_NAME} missing under ${arg_PREFIX}: run scripts/setup.sh")
    endif()
    target_include_directories(${target} SYSTEM INTERFACE ${arg_PREFIX}/include)
    target_compile_definitions(${target} INTERFACE ${arg_DEFINITIONS})
    target_link_libraries(${target} INTERFACE ${arg_PREFIX}/lib/${arg_ARCHIVE})
  else()
    target_link_libraries(${target} INTERFACE ${arg_NATIVE})
  endif()
endfunction()
