// The PNG screenshot: font loading and the rendering of cells.
#include "tools/viren-pc/screenshot.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

namespace {

using viren_pc::TextPage;

TEST(Screenshot, ConsoleFontLoads) {
  viren_pc::BitmapFont font;
  std::string error;
  ASSERT_TRUE(viren_pc::LoadPsfFont(viren_pc::kDefaultFontPath, font, error)) << error;
  EXPECT_EQ(font.height, 16);
  EXPECT_EQ(font.glyphs.size(), 256u * 16u);
  // A blank is empty and a full block (DBh) is solid.
  for (int line = 0; line < 16; ++line) {
    EXPECT_EQ(font.glyphs[0x20 * 16 + line], 0x00);
    EXPECT_EQ(font.glyphs[0xDB * 16 + line], 0xFF);
  }
  EXPECT_FALSE(viren_pc::LoadPsfFont("/nonexistent.psf", font, error));
}

TEST(Screenshot, CellsUseTheFontAndTheVgaColours) {
  viren_pc::BitmapFont font;
  std::string error;
  ASSERT_TRUE(viren_pc::LoadPsfFont(viren_pc::kDefaultFontPath, font, error));
  TextPage page{};
  for (size_t i = 0; i < page.size(); i += 2) page[i + 1] = 0x07;
  page[(2 * 80 + 3) * 2] = 0xDB;      // a full block at column 4, row 3
  page[(2 * 80 + 3) * 2 + 1] = 0x1E;  // yellow on blue
  page[(2 * 80 + 4) * 2 + 1] = 0x9C;  // a blank, blinking light red on blue
  viren_pc::Picture picture = viren_pc::RenderPage(page, 4, font);
  ASSERT_EQ(picture.width, 640 + 16);
  ASSERT_EQ(picture.height, 400 + 16);
  auto rgb = [&](int x, int y) {
    size_t at = (static_cast<size_t>(y) * picture.width + x) * 3;
    return static_cast<uint32_t>(picture.rgb[at] << 16 | picture.rgb[at + 1] << 8 | picture.rgb[at + 2]);
  };
  EXPECT_EQ(rgb(0, 0), 0xAA0000u);                       // red border
  EXPECT_EQ(rgb(8 + 3 * 8 + 4, 8 + 2 * 16 + 8), 0xFFFF55u);  // inside the block: yellow
  EXPECT_EQ(rgb(8 + 4 * 8 + 4, 8 + 2 * 16 + 8), 0x0000AAu);  // the blank: blue background
  EXPECT_EQ(rgb(8 + 5 * 8, 8 + 2 * 16), 0x000000u);

  char name[] = "/tmp/vpc-shot-XXXXXX";
  int fd = mkstemp(name);
  close(fd);
  ASSERT_TRUE(viren_pc::WritePng(name, picture, error)) << error;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, name));
  EXPECT_EQ(image.width, 656u);
  EXPECT_EQ(image.height, 416u);
  png_image_free(&image);
  unlink(name);
}

}  // namespace
