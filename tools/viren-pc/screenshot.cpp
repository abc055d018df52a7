// Text page to PNG through libpng, glyphs from a PSF console font.
#include "tools/viren-pc/screenshot.h"

#include <png.h>
#include <zlib.h>

#include <cstdio>

namespace viren_pc {
namespace {

// Draws the text page as pixels and saves them as a PNG. LoadPsfFont unpacks a font into one byte
// for each glyph row, RenderPage paints every cell from its character and attribute with the
// colours of VgaRgb, and WritePng passes the finished rows to libpng. RenderPage indexes the
// glyphs by character code, so it needs a font that LoadPsfFont has filled.
constexpr int kFrame = 8;

bool ReadAll(const std::string& path, std::vector<uint8_t>& data) {
  gzFile file = gzopen(path.c_str(), "rb");  // reads plain files as they are
  if (!file) return false;
  uint8_t chunk[4096];
  int n;
  while ((n = gzread(file, chunk, sizeof chunk)) > 0) data.insert(data.end(), chunk, chunk + n);
  gzclose(file);
  // gzread gives 0 at the end of the data and a negative number on an error, so a file that breaks
  // off in the middle counts as unread.
  return n == 0;
}

uint32_t Le32(const std::vector<uint8_t>& d, size_t at) {
  // The top byte is widened before its shift, since from 0x80 up it would not fit a signed int.
  // The caller makes sure that four bytes are there.
  return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<uint32_t>(d[at + 3]) << 24;
}

}  // namespace

bool LoadPsfFont(const std::string& path, BitmapFont& font, std::string& error) {
  std::vector<uint8_t> data;
  if (!ReadAll(path, data)) {
    error = path + ": cannot be read";
    return false;
  }
  size_t offset;
  int height;
  // Version 1 has a four-byte header with the glyph height in its last byte; its glyphs are 8
  // pixels wide by definition.
  if (data.size() >= 4 && data[0] == 0x36 && data[1] == 0x04) {
    height = data[3];
    offset = 4;
  } else if (data.size() >= 32 && Le32(data, 0) == 0x864AB572) {
    offset = Le32(data, 8);
    uint32_t bytesPerGlyph = Le32(data, 20);
    height = static_cast<int>(Le32(data, 24));
    // At 8 pixels wide a row is one byte, so the glyph size must equal the height; RenderPage
    // counts on this packing.
    if (Le32(data, 28) != 8 || bytesPerGlyph != static_cast<uint32_t>(height)) {
      error = path + ": not a font 8 pixels wide";
      return false;
    }
  } else {
    error = path + ": not a PSF font";
    return false;
  }
  if (height <= 0 || data.size() < offset + 256u * height) {
    error = path + ": font too short";
    return false;
  }
  // The font is changed only from here on, so a failed load leaves it as it was. With 16 rows,
  // 4096 glyph bytes are taken and what follows them is left out.
  font.height = height;
  font.glyphs.assign(data.begin() + static_cast<long>(offset), data.begin() + static_cast<long>(offset + 256u * height));
  return true;
}

uint32_t VgaRgb(uint8_t colour) {
  static const uint32_t palette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                       0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                       0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  return palette[colour & 15];
}

Picture RenderPage(const TextPage& page, uint8_t border, const BitmapFont& font) {
  Picture picture;
  // A font 16 rows high gives a picture of 656 x 416 pixels.
  picture.width = kColumns * 8 + 2 * kFrame;
  picture.height = kRows * font.height + 2 * kFrame;
  picture.rgb.resize(static_cast<size_t>(picture.width) * picture.height * 3);
  auto put = [&](int x, int y, uint32_t rgb) {
    size_t at = (static_cast<size_t>(y) * picture.width + x) * 3;
    picture.rgb[at] = static_cast<uint8_t>(rgb >> 16);
    picture.rgb[at + 1] = static_cast<uint8_t>(rgb >> 8);
    picture.rgb[at + 2] = static_cast<uint8_t>(rgb);
  };
  // The border colour fills the whole picture first; the cells then cover all but the frame.
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) put(x, y, VgaRgb(border & 15));
  }
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      uint8_t ch = page[platform::CellOffset(column, row)];
      uint8_t attribute = page[platform::CellOffset(column, row) + 1];
      // Bit 7 blinks on a real screen; a still picture shows the character.
      uint32_t foreground = VgaRgb(attribute & 0x0F);
      uint32_t background = VgaRgb((attribute >> 4) & 0x07);
      for (int line = 0; line < font.height; ++line) {
        // Glyphs lie one after another: with 16 rows, character 0x41 starts at byte 1040.
        uint8_t bits = font.glyphs[static_cast<size_t>(ch) * font.height + line];
        for (int bit = 0; bit < 8; ++bit) {
          put(kFrame + column * 8 + bit, kFrame + row * font.height + line,
              (bits & (0x80 >> bit)) ? foreground : background);
        }
      }
    }
  }
  return picture;
}

bool WritePng(const std::string& path, const Picture& picture, std::string& error) {
  FILE* file = fopen(path.c_str(), "wb");
  if (!file) {
    error = path + ": cannot be written";
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports a failure in any call below by jumping back to this setjmp, which then returns
  // nonzero and runs the cleanup. The null checks come first because setjmp needs a valid png.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(file);
    error = path + ": PNG encoding failed";
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < picture.height; ++y) {
    png_write_row(png, const_cast<png_bytep>(&picture.rgb[static_cast<size_t>(y) * picture.width * 3]));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  // Closing writes out what is still buffered, so a full disk may show only here.
  return fclose(file) == 0;
}

}  // namespace viren_pc
