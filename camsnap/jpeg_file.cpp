// EncodeJpeg over libjpeg-turbo, writing to memory.
#include "camsnap/jpeg_file.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

namespace camsnap {
namespace {

// libjpeg reports errors by calling error_exit, which must not return; it jumps back to the
// encoder, and no C++ object with a destructor lives between the two.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf back;
  char message[JMSG_LENGTH_MAX];
};

void JumpBack(j_common_ptr info) {
  auto* errors = reinterpret_cast<ErrorManager*>(info->err);
  info->err->format_message(info, errors->message);
  std::longjmp(errors->back, 1);
}

// Fills `data` and `size` (malloc'ed by libjpeg) or `errors.message`; false on an error.
bool Compress(const Bitmap& picture, int quality, ErrorManager& errors, unsigned char*& data,
              unsigned long& size) {
  jpeg_compress_struct info{};
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = JumpBack;
  if (setjmp(errors.back) != 0) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &data, &size);
  info.image_width = static_cast<JDIMENSION>(picture.width);
  info.image_height = static_cast<JDIMENSION>(picture.height);
  info.input_components = 3;
  info.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    auto* row = const_cast<JSAMPLE*>(picture.Pixel(0, static_cast<int>(info.next_scanline)));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

std::string EncodeJpeg(const Bitmap& picture, int quality) {
  if (picture.width <= 0 || picture.height <= 0) throw JpegError("an empty picture has no JPEG");
  ErrorManager errors{};
  unsigned char* data = nullptr;
  unsigned long size = 0;
  const bool done = Compress(picture, quality, errors, data, size);
  std::string bytes = done ? std::string(reinterpret_cast<const char*>(data), size) : std::string();
  std::free(data);
  if (!done) throw JpegError(std::string("JPEG compression failed: ") + errors.message);
  return bytes;
}

}  // namespace camsnap
