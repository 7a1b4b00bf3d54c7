# libjpeg-turbo as the target hrm_jpeg (scripts/build-libjpeg-mingw.sh for the mingw builds).
include(CrossBuiltLibrary)
if(NOT HRM_JPEG_PREFIX)
  find_package(JPEG REQUIRED)
endif()
hrm_cross_built_library(hrm_jpeg NAME libjpeg-turbo PREFIX "${HRM_JPEG_PREFIX}"
                        ARCHIVE libjpeg.a NATIVE JPEG::JPEG)
