// PNG pictures of the text page, drawn with a real 8x16 text-mode font.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/viren-pc/screen_view.h"

namespace viren_pc {

// The CP866 8x16 console font of Debian's console-data package.
constexpr const char* kDefaultFontPath = "/usr/share/consolefonts/cp866-8x16.psf.gz";

// A PSF (version 1 or 2, gzip-compressed or not) font of 256 glyphs 8 pixels wide.
struct BitmapFont {
  int height = 0;
  std::vector<uint8_t> glyphs;  // 256 * height rows, bit 7 leftmost
};
bool LoadPsfFont(const std::string& path, BitmapFont& font, std::string& error);

// The RGB of a text colour 0-15 as a VGA shows it.
uint32_t VgaRgb(uint8_t colour);

// The page as RGB pixels, 640 x 25*height, framed by 8 pixels of the border colour.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};
Picture RenderPage(const TextPage& page, uint8_t border, const BitmapFont& font);

bool WritePng(const std::string& path, const Picture& picture, std::string& error);

}  // namespace viren_pc
