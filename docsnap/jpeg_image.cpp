// libjpeg's decoder and encoder over memory buffers, its errors turned into JpegError.
#include "docsnap/jpeg_image.h"

#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <string>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "platform/console_text.h"

namespace docsnap {
namespace {

// libjpeg's fatal errors jump back here: its C frames cannot carry a C++ exception.
struct JumpingErrors {
  // JumpBack turns libjpeg's pointer to this manager back into a pointer to the whole struct, so
  // it must stay the first member.
  jpeg_error_mgr manager{};
  std::jmp_buf back{};
  char message[JMSG_LENGTH_MAX] = {};
};

// libjpeg requires that its error_exit never returns. The text is formatted before the jump, while
// the failing call's details are still in `info`, and the setjmp in Decode or Encode then answers
// 1.
void JumpBack(j_common_ptr info) {
  auto* errors = reinterpret_cast<JumpingErrors*>(info->err);
  info->err->format_message(info, errors->message);
  std::longjmp(errors->back, 1);
}

// Warnings (a truncated file, for one) still give a picture; they are not failures.
void IgnoreMessage(j_common_ptr, int) {}

// Opening at the end makes tellg give the size, which is checked before any memory is taken. An
// empty file passes as zero bytes and is refused later by libjpeg.
std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream file(platform::Utf8Path(path), std::ios::binary | std::ios::ate);
  if (!file) throw JpegError("cannot open " + path);
  const std::streamoff size = file.tellg();
  if (size < 0) throw JpegError("cannot read " + path);
  // A negative size is already ruled out, so the cast cannot turn a failed tellg into a huge
  // number. A file of exactly the limit is accepted.
  if (static_cast<std::uint64_t>(size) > kMaxJpegFileSize) {
    throw JpegError("larger than " + std::to_string(kMaxJpegFileSize >> 20) + " MB: " + path);
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  file.seekg(0);
  if (!file.read(reinterpret_cast<char*>(bytes.data()), size)) {
    throw JpegError("cannot read " + path);
  }
  return bytes;
}

// Everything a jump may leave behind lives outside the function that calls setjmp.
struct Decoding {
  jpeg_decompress_struct info{};
  JumpingErrors errors;
  RgbImage image;
};

bool Decode(Decoding& d, const std::vector<std::uint8_t>& bytes,
            const std::function<int(int, int)>& eighths) {
  // jpeg_std_error fills in all the default handlers, so the two replacements have to come after
  // it.
  d.info.err = jpeg_std_error(&d.errors.manager);
  d.errors.manager.error_exit = JumpBack;
  d.errors.manager.emit_message = IgnoreMessage;
  // This comes before jpeg_create_decompress because that call can already fail. Destroying the
  // still zeroed struct is then harmless, as libjpeg skips one without a memory manager.
  if (setjmp(d.errors.back)) {
    jpeg_destroy_decompress(&d.info);
    return false;
  }
  jpeg_create_decompress(&d.info);
  jpeg_mem_src(&d.info, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&d.info, TRUE);
  // jpeg_read_header picks a default output colour space, so this must follow it. Greyscale
  // pictures also come out as three bytes per pixel, which Row's layout depends on.
  d.info.out_color_space = JCS_RGB;
  // The header has to be read first, since `eighths` is given its full size. For a 4000x3000
  // picture an answer of 4 gives 2000x1500; without a function, 8/8 keeps the full size.
  d.info.scale_num = eighths ? static_cast<unsigned>(eighths(static_cast<int>(d.info.image_width),
                                                             static_cast<int>(d.info.image_height)))
                             : 8;
  d.info.scale_denom = 8;
  jpeg_calc_output_dimensions(&d.info);
  // The limit applies to the scaled size and is checked before the pixels are allocated: 8000x6000
  // is 48,000,000 pixels and refused in full, but 12,000,000 and accepted at 4 eighths. The
  // product is taken in 64 bits.
  if (static_cast<std::uint64_t>(d.info.output_width) * d.info.output_height > kMaxDecodedPixels) {
    std::snprintf(d.errors.message, sizeof d.errors.message, "%ux%u pixels is too large",
                  static_cast<unsigned>(d.info.output_width),
                  static_cast<unsigned>(d.info.output_height));
    jpeg_destroy_decompress(&d.info);
    return false;
  }
  jpeg_start_decompress(&d.info);
  d.image = RgbImage(static_cast<int>(d.info.output_width), static_cast<int>(d.info.output_height));
  // jpeg_read_scanlines advances output_scanline itself, so each row is decoded straight into its
  // place in the picture.
  while (d.info.output_scanline < d.info.output_height) {
    JSAMPROW row = d.image.Row(static_cast<int>(d.info.output_scanline));
    jpeg_read_scanlines(&d.info, &row, 1);
  }
  jpeg_finish_decompress(&d.info);
  jpeg_destroy_decompress(&d.info);
  return true;
}

struct Encoding {
  jpeg_compress_struct info{};
  JumpingErrors errors;
  // Being null, it makes libjpeg allocate the output with malloc. jpeg_destroy_compress does not
  // release that memory, so WriteJpegFile does.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
};

bool Encode(Encoding& e, const RgbImage& image, int quality) {
  e.info.err = jpeg_std_error(&e.errors.manager);
  e.errors.manager.error_exit = JumpBack;
  if (setjmp(e.errors.back)) {
    jpeg_destroy_compress(&e.info);
    return false;
  }
  jpeg_create_compress(&e.info);
  jpeg_mem_dest(&e.info, &e.buffer, &e.size);
  e.info.image_width = static_cast<JDIMENSION>(image.width);
  e.info.image_height = static_cast<JDIMENSION>(image.height);
  e.info.input_components = 3;
  e.info.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so that is set before, and they include a quality of
  // their own, so the caller's is set after.
  jpeg_set_defaults(&e.info);
  jpeg_set_quality(&e.info, quality, TRUE);
  jpeg_start_compress(&e.info, TRUE);
  while (e.info.next_scanline < e.info.image_height) {
    // libjpeg's row type is not const, but the encoder only reads from it.
    JSAMPROW row = const_cast<std::uint8_t*>(image.Row(static_cast<int>(e.info.next_scanline)));
    jpeg_write_scanlines(&e.info, &row, 1);
  }
  jpeg_finish_compress(&e.info);
  jpeg_destroy_compress(&e.info);
  return true;
}

}  // namespace

RgbImage DecodeJpeg(const std::vector<std::uint8_t>& bytes,
                    const std::function<int(int, int)>& eighths) {
  Decoding decoding;
  if (!Decode(decoding, bytes, eighths)) throw JpegError(decoding.errors.message);
  // A member of a local is not moved on return by itself; without std::move all the pixels would
  // be copied.
  return std::move(decoding.image);
}

RgbImage ReadJpegFile(const std::string& path, const std::function<int(int, int)>& eighths) {
  try {
    return DecodeJpeg(ReadWholeFile(path), eighths);
  } catch (const JpegError& e) {
    // DecodeJpeg knows no file name, so the path is put in front of its message here.
    throw JpegError(path + ": " + e.what());
  }
}

// Catching std::exception makes running out of memory answer false as well. Because warnings are
// ignored, a truncated file can still count as readable.
bool IsReadableJpeg(const std::string& path) {
  try {
    // The smallest scale still reads every block of the file.
    ReadJpegFile(path, [](int, int) { return 1; });
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void WriteJpegFile(const std::string& path, const RgbImage& image, int quality) {
  // An empty picture is refused before the file is opened, so a picture already at `path` is kept.
  // The same holds for a failed encoding, which happens wholly in memory.
  if (image.width <= 0 || image.height <= 0) throw JpegError("no picture to write to " + path);
  Encoding encoding;
  const bool encoded = Encode(encoding, image, quality);
  const auto free_buffer = [&encoding] { std::free(encoding.buffer); };
  if (!encoded) {
    free_buffer();
    throw JpegError(path + ": " + encoding.errors.message);
  }
  std::ofstream file(platform::Utf8Path(path), std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(encoding.buffer),
             static_cast<std::streamsize>(encoding.size));
  // The buffer is released before the check below, which may throw.
  free_buffer();
  // Stream errors persist, so this one check covers a failed open, write or flush.
  if (!file.flush()) throw JpegError("cannot write " + path);
}

}  // namespace docsnap
