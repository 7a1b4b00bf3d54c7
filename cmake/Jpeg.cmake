# libjpeg-turbo as the target hrm_jpeg: Debian's package natively, the cross-built static library
# under HRM_JPEG_PREFIX (scripts/build-libjpeg-mingw.sh) for the mingw builds.
add_library(hrm_jpeg INTERFACE)
if(HRM_JPEG_PREFIX)
  if(NOT EXISTS ${HRM_JPEG_PREFIX}/lib/libjpeg.a)
    message(FATAL_ERROR "libjpeg-turbo missing under ${HRM_JPEG_PREFIX}: run scripts/setup.sh")
  endif()
  target_include_directories(hrm_jpeg SYSTEM INTERFACE ${HRM_JPEG_PREFIX}/include)
  target_link_libraries(hrm_jpeg INTERFACE ${HRM_JPEG_PREFIX}/lib/libjpeg.a)
else()
  find_package(JPEG REQUIRED)
  target_link_libraries(hrm_jpeg INTERFACE JPEG::JPEG)
endif()
