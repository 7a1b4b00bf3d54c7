// Bitmap pixel rows, writing and checked reading of BMP files.
#include "image/dib.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace image {
namespace {

// Together the two header sizes give 54, where EncodeBmp starts its pixels and the least length
// ReadLayout accepts. That minimum keeps the fixed field reads, the last ending at byte 49, inside
// the file.
constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kBitFields = 3;

void Put16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xff));
  out.push_back(static_cast<char>(value >> 8));
}

// Shifting puts the low byte first whatever the host's byte order: 54 becomes 36 00 00 00 in hex.
void Put32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<char>((value >> shift) & 0xff));
}

// Goes from the last byte down, so the first one ends up lowest: 34 12 in hex reads as 0x1234. The
// cast to an unsigned byte keeps values from 0x80 up from sign-extending over the higher bits.
// There is no bounds check here; callers must first establish that `at + size` lies within
// `bytes`, and `size` may be 4 at most.
std::uint32_t Get(std::string_view bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

// Rounds the row's bits up to whole 32-bit words and returns bytes: 102 pixels at 24 bits are 2448
// bits, which take 77 words, or 308 bytes.
std::size_t Stride(int width, int bits) {
  return (static_cast<std::size_t>(width) * bits + 31) / 32 * 4;
}

// One colour channel of a packed pixel under its mask, brought to 0..255.
class Channel {
 public:
  Channel() = default;
  // A zero mask gets shift 0 because countr_zero would return 32, and shifting a 32-bit value that
  // far is undefined. Mask 0x07e0 gives shift 5 and top 63.
  explicit Channel(std::uint32_t mask)
      : mask_(mask), shift_(mask == 0 ? 0 : std::countr_zero(mask)), top_(mask >> shift_) {}
  std::uint8_t operator()(std::uint32_t pixel) const {
    if (top_ == 0) return 0;
    // The masked value cannot exceed `top_`, so the result stays within 255: with a five-bit mask
    // 31 gives 255 and 16 gives 131. The product is 64-bit since a wide mask times 255 would
    // overflow 32 bits.
    return static_cast<std::uint8_t>(((pixel & mask_) >> shift_) * std::uint64_t{255} / top_);
  }

 private:
  // Keep `shift_` declared before `top_`: members are initialised in declaration order and `top_`
  // is computed from `shift_`.
  std::uint32_t mask_ = 0;
  int shift_ = 0;
  std::uint32_t top_ = 0;
};

// The header facts DecodeDib works from. `height` is positive, with the sign of the stored value
// kept in `top_down`. The palette is filled for 1, 4 and 8 bits, the channels for 16 and 32; 24
// bits uses neither.
struct Layout {
  int width = 0;
  int height = 0;
  bool top_down = false;
  int bits = 0;
  std::vector<std::uint8_t> palette;  // red, green, blue per entry
  Channel red, green, blue;
};

Layout ReadLayout(std::string_view file) {
  if (file.size() < kFileHeaderSize + kInfoHeaderSize || file.substr(0, 2) != "BM") {
    throw ImageError("not a bitmap file");
  }
  const std::uint32_t header = Get(file, 14, 4);
  // The length check above keeps this subtraction from wrapping. Passing it means `after_header`
  // is not beyond the end of the file, which the palette check relies on.
  if (header < kInfoHeaderSize || header > file.size() - kFileHeaderSize) {
    throw ImageError("unsupported bitmap header of " + std::to_string(header) + " bytes");
  }
  Layout layout;
  const auto width = static_cast<std::int32_t>(Get(file, 18, 4));
  const auto height = static_cast<std::int32_t>(Get(file, 22, 4));
  const std::uint32_t planes = Get(file, 26, 2);
  layout.bits = static_cast<int>(Get(file, 28, 2));
  const std::uint32_t compression = Get(file, 30, 4);
  const std::uint32_t used = Get(file, 46, 4);
  // The lower bound on height comes before the negation below, so the most negative 32-bit value,
  // which has no positive counterpart, is never negated. The limits also bound memory: at 32 bits
  // the largest picture has 16384 rows of 65536 bytes, 1 GiB.
  if (width <= 0 || width > kMaxDibSide || height == 0 || height < -kMaxDibSide ||
      height > kMaxDibSide) {
    throw ImageError("bitmap size " + std::to_string(width) + " x " + std::to_string(height) +
                     " outside 1 to " + std::to_string(kMaxDibSide));
  }
  if (planes != 1) throw ImageError("bitmap with " + std::to_string(planes) + " planes");
  layout.width = width;
  layout.height = height < 0 ? -height : height;
  layout.top_down = height < 0;

  const std::size_t after_header = kFileHeaderSize + header;
  switch (layout.bits) {
    case 1:
    case 4:
    case 8: {
      if (compression != kRgb) throw ImageError("compressed bitmaps are not supported");
      const std::uint32_t most = 1u << layout.bits;
      // A count of zero stands for the full palette: 2, 16 or 256 entries.
      const std::uint32_t entries = used == 0 ? most : used;
      // Must precede the size check: a huge count times 4 could wrap in 32 bits and look small
      // enough.
      if (entries > most) throw ImageError("palette larger than its bit depth allows");
      if (file.size() - after_header < entries * 4) throw ImageError("palette cut short");
      for (std::uint32_t i = 0; i < entries; ++i) {
        // Counts 2, 1, 0, so red is pushed first; the fourth byte of each stored entry is skipped.
        for (std::size_t c = 3; c-- > 0;) {  // stored blue, green, red
          layout.palette.push_back(static_cast<std::uint8_t>(file[after_header + i * 4 + c]));
        }
      }
      break;
    }
    case 16:
    case 32:
      if (compression == kBitFields) {
        // In the longer headers the masks are part of the header; after a 40-byte one they follow.
        const std::size_t at = kFileHeaderSize + kInfoHeaderSize;
        // The file is only known to hold 54 bytes so far, and the three masks need it to reach 66.
        if (file.size() < at + 12) throw ImageError("bit field masks cut short");
        layout.red = Channel(Get(file, at, 4));
        layout.green = Channel(Get(file, at + 4, 4));
        layout.blue = Channel(Get(file, at + 8, 4));
      } else if (compression == kRgb) {
        // Without masks, 16-bit pixels have five bits per channel and a spare top bit; 32-bit
        // pixels have eight per channel and an ignored top byte.
        const bool five = layout.bits == 16;
        layout.red = Channel(five ? 0x7c00 : 0xff0000);
        layout.green = Channel(five ? 0x03e0 : 0x00ff00);
        layout.blue = Channel(five ? 0x001f : 0x0000ff);
      } else {
        throw ImageError("compressed bitmaps are not supported");
      }
      break;
    case 24:
      if (compression != kRgb) throw ImageError("compressed bitmaps are not supported");
      break;
    default:
      throw ImageError("bitmaps of " + std::to_string(layout.bits) +
                       " bits per pixel are not supported");
  }
  return layout;
}

}  // namespace

// `picture.pixels` must hold width * height * 3 bytes. The string starts zeroed and the loop
// writes only pixel bytes, so the padding stays zero.
std::string DibPixels(const RgbImage& picture, RowOrder order) {
  const std::size_t stride = Stride(picture.width, 24);
  std::string rows(stride * static_cast<std::size_t>(picture.height), '\0');
  for (int y = 0; y < picture.height; ++y) {
    // `y` counts from the picture's top, `row` from the start of the output: bottom up with height
    // 136, y 0 lands in row 135.
    const int row = order == RowOrder::TopDown ? y : picture.height - 1 - y;
    const std::uint8_t* in = picture.Row(y);
    char* out = rows.data() + stride * static_cast<std::size_t>(row);
    for (int x = 0; x < picture.width; ++x, in += 3, out += 3) {
      out[0] = static_cast<char>(in[2]);
      out[1] = static_cast<char>(in[1]);
      out[2] = static_cast<char>(in[0]);
    }
  }
  return rows;
}

std::string EncodeBmp(const RgbImage& picture) {
  const std::string rows = DibPixels(picture, RowOrder::BottomUp);
  const auto image_size = static_cast<std::uint32_t>(rows.size());
  const std::uint32_t offset = kFileHeaderSize + kInfoHeaderSize;
  std::string out;
  out.reserve(offset + image_size);
  out += "BM";
  // Each call appends, so the order of these lines alone places the fields: the width, for one,
  // falls at byte 18.
  Put32(out, offset + image_size);
  Put32(out, 0);  // reserved
  Put32(out, offset);
  Put32(out, kInfoHeaderSize);
  Put32(out, static_cast<std::uint32_t>(picture.width));
  Put32(out, static_cast<std::uint32_t>(picture.height));  // positive: bottom up
  Put16(out, 1);                                           // planes
  Put16(out, 24);                                          // bits per pixel
  Put32(out, kRgb);
  Put32(out, image_size);
  Put32(out, 0);  // horizontal resolution: not known
  Put32(out, 0);  // vertical resolution
  Put32(out, 0);  // palette entries
  Put32(out, 0);  // important colours
  out += rows;
  return out;
}

RgbImage DecodeDib(std::string_view file) {
  // Must come first: it proves the file long enough for the offset read below.
  const Layout layout = ReadLayout(file);
  const std::uint32_t offset = Get(file, 10, 4);
  const std::size_t stride = Stride(layout.width, layout.bits);
  // Dividing avoids an overflowing product, and testing the offset first keeps the subtraction
  // from wrapping. Two rows of 8 bytes with only 8 present give 1 < 2 and are refused. The stride
  // is at least 4, since width and bits are at least 1. The last row needs its padding too.
  if (offset > file.size() ||
      (file.size() - offset) / stride < static_cast<std::size_t>(layout.height)) {
    throw ImageError("pixel data cut short");
  }
  const std::size_t entries = layout.palette.size() / 3;
  RgbImage picture(layout.width, layout.height);
  for (int row = 0; row < layout.height; ++row) {
    const std::string_view line =
        file.substr(offset + stride * static_cast<std::size_t>(row), stride);
    const int y = layout.top_down ? row : layout.height - 1 - row;
    std::uint8_t* out = picture.Row(y);
    for (int x = 0; x < layout.width; ++x, out += 3) {
      const auto at = static_cast<std::size_t>(x);
      switch (layout.bits) {
        case 24:
          out[0] = static_cast<std::uint8_t>(line[at * 3 + 2]);
          out[1] = static_cast<std::uint8_t>(line[at * 3 + 1]);
          out[2] = static_cast<std::uint8_t>(line[at * 3]);
          break;
        case 16:
        case 32: {
          const std::uint32_t pixel =
              Get(line, at * static_cast<std::size_t>(layout.bits / 8), layout.bits / 8);
          out[0] = layout.red(pixel);
          out[1] = layout.green(pixel);
          out[2] = layout.blue(pixel);
          break;
        }
        default: {
          const std::size_t bit = at * static_cast<std::size_t>(layout.bits);
          const auto byte = static_cast<std::uint8_t>(line[bit / 8]);
          // The leftmost pixel sits in the highest bits. At 4 bits, x = 1 starts at bit 4, so the
          // shift is 0 and the low half is taken; x = 0 shifts by 4.
          const std::size_t index =
              (byte >> (8 - layout.bits - bit % 8)) & ((1u << layout.bits) - 1);
          // A palette may hold fewer entries than the bit depth can index, so each index is
          // checked before the lookup.
          if (index >= entries) throw ImageError("colour index outside the palette");
          for (std::size_t c = 0; c < 3; ++c) out[c] = layout.palette[index * 3 + c];
        }
      }
    }
  }
  return picture;
}

}  // namespace image
