// libjpeg's decoder and encoder over memory buffers, its errors turned into ImageError.
#include "image/jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fstream>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>
// After jpeglib.h: the message codes.
#include <jerror.h>

#include "platform/console_text.h"

namespace image {
namespace {

// libjpeg's fatal errors jump back to the function that called setjmp: its C frames cannot carry a
// C++ exception. Everything a jump may leave behind lives outside that function.
struct JumpingErrors {
  jpeg_error_mgr manager{};
  std::jmp_buf back{};
  char message[JMSG_LENGTH_MAX] = {};
};

void JumpBack(j_common_ptr info) {
  auto* errors = reinterpret_cast<JumpingErrors*>(info->err);
  if (info->err->msg_code == JERR_NO_BACKING_STORE) {
    // What libjpeg does when a picture needs more than kMaxDecodingMemory.
    std::snprintf(errors->message, sizeof errors->message, "needs more than %ld MB to decode",
                  kMaxDecodingMemory >> 20);
  } else {
    info->err->format_message(info, errors->message);
  }
  std::longjmp(errors->back, 1);
}

// Warnings (stray bytes between markers, for one) still give the whole picture; a file that ends
// early does not: libjpeg would fill the rest with grey, and a cut-short picture must not pass
// for a good one (DocSnap deletes the two sides once their joined file reads).
void FailOnTheEndOfTheFile(j_common_ptr info, int level) {
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) JumpBack(info);
}

jpeg_error_mgr* Install(JumpingErrors& errors) {
  jpeg_std_error(&errors.manager);
  errors.manager.error_exit = JumpBack;
  errors.manager.emit_message = FailOnTheEndOfTheFile;
  return &errors.manager;
}

struct Decoding {
  jpeg_decompress_struct info{};
  JumpingErrors errors;
  RgbImage picture;
};

bool Decode(Decoding& d, std::string_view bytes, const Eighths& eighths) {
  d.info.err = Install(d.errors);
  if (setjmp(d.errors.back)) {
    jpeg_destroy_decompress(&d.info);
    return false;
  }
  jpeg_create_decompress(&d.info);
  d.info.mem->max_memory_to_use = kMaxDecodingMemory;
  jpeg_mem_src(&d.info, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&d.info, TRUE);
  d.info.out_color_space = JCS_RGB;
  d.info.scale_num = eighths ? static_cast<unsigned>(eighths(static_cast<int>(d.info.image_width),
                                                             static_cast<int>(d.info.image_height)))
                             : 8;
  d.info.scale_denom = 8;
  jpeg_calc_output_dimensions(&d.info);
  if (static_cast<std::uint64_t>(d.info.output_width) * d.info.output_height > kMaxDecodedPixels) {
    std::snprintf(d.errors.message, sizeof d.errors.message, "%ux%u pixels is too large",
                  static_cast<unsigned>(d.info.output_width),
                  static_cast<unsigned>(d.info.output_height));
    jpeg_destroy_decompress(&d.info);
    return false;
  }
  jpeg_start_decompress(&d.info);
  d.picture =
      RgbImage(static_cast<int>(d.info.output_width), static_cast<int>(d.info.output_height));
  while (d.info.output_scanline < d.info.output_height) {
    JSAMPROW row = d.picture.Row(static_cast<int>(d.info.output_scanline));
    jpeg_read_scanlines(&d.info, &row, 1);
  }
  jpeg_finish_decompress(&d.info);
  jpeg_destroy_decompress(&d.info);
  return true;
}

struct Encoding {
  jpeg_compress_struct info{};
  JumpingErrors errors;
  unsigned char* buffer = nullptr;  // malloc'ed by libjpeg
  unsigned long size = 0;
};

bool Encode(Encoding& e, const RgbImage& picture, int quality) {
  e.info.err = Install(e.errors);
  if (setjmp(e.errors.back)) {
    jpeg_destroy_compress(&e.info);
    return false;
  }
  jpeg_create_compress(&e.info);
  jpeg_mem_dest(&e.info, &e.buffer, &e.size);
  e.info.image_width = static_cast<JDIMENSION>(picture.width);
  e.info.image_height = static_cast<JDIMENSION>(picture.height);
  e.info.input_components = 3;
  e.info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&e.info);
  jpeg_set_quality(&e.info, quality, TRUE);
  jpeg_start_compress(&e.info, TRUE);
  while (e.info.next_scanline < e.info.image_height) {
    JSAMPROW row = const_cast<std::uint8_t*>(picture.Row(static_cast<int>(e.info.next_scanline)));
    jpeg_write_scanlines(&e.info, &row, 1);
  }
  jpeg_finish_compress(&e.info);
  jpeg_destroy_compress(&e.info);
  return true;
}

// The JPEG bytes of a picture that is not empty; throws ImageError with libjpeg's own text.
std::string Compress(const RgbImage& picture, int quality) {
  Encoding encoding;
  const bool encoded = Encode(encoding, picture, quality);
  std::string bytes =
      encoded ? std::string(reinterpret_cast<const char*>(encoding.buffer), encoding.size) : "";
  std::free(encoding.buffer);
  if (!encoded) throw ImageError(encoding.errors.message);
  return bytes;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream file(platform::Utf8Path(path), std::ios::binary | std::ios::ate);
  if (!file) throw ImageError("cannot open");
  const std::streamoff size = file.tellg();
  if (size < 0) throw ImageError("cannot read");
  if (static_cast<std::uint64_t>(size) > kMaxJpegFileSize) {
    throw ImageError("larger than " + std::to_string(kMaxJpegFileSize >> 20) + " MB");
  }
  std::string bytes(static_cast<std::size_t>(size), '\0');
  file.seekg(0);
  if (!file.read(bytes.data(), size)) throw ImageError("cannot read");
  return bytes;
}

}  // namespace

RgbImage DecodeJpeg(std::string_view bytes, const Eighths& eighths) {
  Decoding decoding;
  if (!Decode(decoding, bytes, eighths)) throw ImageError(decoding.errors.message);
  return std::move(decoding.picture);
}

RgbImage ReadJpegFile(const std::string& path, const Eighths& eighths) {
  try {
    return DecodeJpeg(ReadWholeFile(path), eighths);
  } catch (const ImageError& e) {
    throw ImageError(path + ": " + e.what());
  }
}

bool IsReadableJpeg(const std::string& path) {
  try {
    // The smallest scale still reads every block of the file.
    ReadJpegFile(path, [](int, int) { return 1; });
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::string EncodeJpeg(const RgbImage& picture, int quality) {
  if (picture.width <= 0 || picture.height <= 0) throw ImageError("an empty picture has no JPEG");
  try {
    return Compress(picture, quality);
  } catch (const ImageError& e) {
    throw ImageError(std::string("JPEG compression failed: ") + e.what());
  }
}

void WriteJpegFile(const std::string& path, const RgbImage& picture, int quality) {
  if (picture.width <= 0 || picture.height <= 0) throw ImageError("no picture to write to " + path);
  std::string bytes;
  try {
    bytes = Compress(picture, quality);
  } catch (const ImageError& e) {
    throw ImageError(path + ": " + e.what());
  }
  std::ofstream file(platform::Utf8Path(path), std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file.flush()) throw ImageError("cannot write " + path);
}

}  // namespace image
