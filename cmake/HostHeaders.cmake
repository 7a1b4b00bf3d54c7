# Header-only libraries from Debian (CLI11, asio) for every build. Cross builds must not see
# /usr/include as a whole (glibc headers would shadow mingw's), so only these folders are linked
# into a private include directory.
set(_host_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${_host_headers})
foreach(entry CLI asio asio.hpp)
  if(EXISTS /usr/include/${entry} AND NOT EXISTS ${_host_headers}/${entry})
    file(CREATE_LINK /usr/include/${entry} ${_host_headers}/${entry} SYMBOLIC)
  endif()
endforeach()
if(NOT EXISTS ${_host_headers}/CLI/CLI.hpp)
  message(FATAL_ERROR "CLI11 headers missing: run scripts/setup.sh")
endif()

add_library(hrm_cli11 INTERFACE)
target_include_directories(hrm_cli11 SYSTEM INTERFACE ${_host_headers})
add_library(hrm_asio INTERFACE)
target_include_directories(hrm_asio SYSTEM INTERFACE ${_host_headers})
# asio picks aligned_alloc or operator new for its recycled memory by whether a standard header
# came before it; one choice for every file keeps a program's allocations and frees matched.
target_compile_definitions(hrm_asio INTERFACE ASIO_STANDALONE ASIO_DISABLE_STD_ALIGNED_ALLOC)
if(WIN32)
  target_link_libraries(hrm_asio INTERFACE ws2_32 mswsock)
endif()
