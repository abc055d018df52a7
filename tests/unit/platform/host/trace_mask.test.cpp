// The secret's mask: in a text page's cells, and in the virtual PC's trace fields.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/text_page/page_mask.h"
#include "platform/host/trace.h"
#include "platform/host/virtual_pc.h"
#include "platform/platform.h"
#include "testbed/run/files.h"

namespace {

// Checks that the masking code hides the launch secret wherever it could be shown, and leaves the
// rest alone. The first tests build 4000-byte text pages in memory and mask them directly. The
// fixture's tests instead set the secret on the virtual PC, write trace lines to a temporary file
// and read that file back. Both kinds compare against the same secret and marker, but a page keeps
// its length while a trace string may shrink.
constexpr size_t kPageBytes = 4000;

// A page of light-grey blanks with `text` written from cell `cell` on (it runs on
// into the next rows), each character with attribute `attribute`.
std::vector<uint8_t> Page(size_t cell, const std::string& text, uint8_t attribute = 0x1E) {
  // Two bytes make a cell, character first and attribute second, so 4000 bytes hold 2000 cells.
  // Nothing checks the range here: `cell` plus the text's length must not exceed 2000.
  std::vector<uint8_t> page(kPageBytes);
  for (size_t i = 0; i < kPageBytes; i += 2) {
    page[i] = ' ';
    page[i + 1] = 0x07;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    page[(cell + i) * 2] = static_cast<uint8_t>(text[i]);
    page[(cell + i) * 2 + 1] = attribute;
  }
  return page;
}

std::string Cells(const std::vector<uint8_t>& page, size_t cell, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += static_cast<char>(page[(cell + i) * 2]);
  return text;
}

const std::string kSecret = "S3CR3T-0123456789-ABCDEFGHIJ-0123456789Z";  // 40 characters, like the token
// The marker has 14 characters, so 26 asterisks fill it up to the secret's 40 and every cell of
// the secret is overwritten.
const std::string kMasked = "<launch token>" + std::string(26, '*');

TEST(PageMask, MasksEveryExactOccurrenceInTheCells) {
  struct Case {
    const char* name;
    size_t cell;
    std::string text;
    int masked;
    std::string shown;  // the cells from `cell` on after masking
  };
  // Differs from the secret in one middle character, so a comparison of only the start or the end
  // would wrongly mask it.
  std::string nearMiss = kSecret;
  nearMiss[20] = 'x';
  const Case cases[] = {
      {"at the top left", 0, kSecret, 1, kMasked},
      {"from row 1 into row 2", 60, kSecret, 1, kMasked},
      {"in the page's last cells", 1960, kSecret, 1, kMasked},
      {"twice in a row", 100, kSecret + kSecret, 2, kMasked + kMasked},
      {"between other text", 200, "A" + kSecret + "B", 1, "A" + kMasked + "B"},
      {"a near miss stays", 300, nearMiss, 0, nearMiss},
      {"a cut secret stays", 400, kSecret.substr(0, 39), 0, kSecret.substr(0, 39)},
      {"cut off by the page's end", 1961, kSecret.substr(0, 39), 0, kSecret.substr(0, 39)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> page = Page(c.cell, c.text);
    const int masked = pci_model::MaskSecretInPage(page.data(), page.size(),
                                                  reinterpret_cast<const uint8_t*>(kSecret.data()), kSecret.size());
    EXPECT_EQ(masked, c.masked);
    EXPECT_EQ(Cells(page, c.cell, c.shown.size()), c.shown);
    for (size_t i = 0; i < c.text.size(); ++i) EXPECT_EQ(page[(c.cell + i) * 2 + 1], 0x1E) << "attribute of cell " << i;
    // Cell 0 has no cell before it, and the unsigned index would wrap around.
    if (c.cell > 0) {
      EXPECT_EQ(page[(c.cell - 1) * 2], ' ') << "the cell before is untouched";
    }
  }
}

TEST(PageMask, ShortSecretsEmptySecretsAndAttributesInBetween) {
  // A secret shorter than the marker gets the marker's first characters.
  std::vector<uint8_t> page = Page(0, "xaaay");
  const uint8_t shortSecret[] = {'a', 'a'};
  // The match at cells 1 and 2 becomes "<l"; the scan goes on at cell 3, where "ay" does not
  // match, so the count is 1 and not 2.
  EXPECT_EQ(pci_model::MaskSecretInPage(page.data(), page.size(), shortSecret, 2), 1) << "left to right, no overlap";
  EXPECT_EQ(Cells(page, 0, 5), "x<lay");

  page = Page(0, kSecret);
  // A zero length matches nothing. The page must stay whole here, since the next check masks the
  // same one.
  EXPECT_EQ(pci_model::MaskSecretInPage(page.data(), page.size(), shortSecret, 0), 0);
  EXPECT_EQ(Cells(page, 0, 40), kSecret);

  // Attributes do not split an occurrence: a secret in changing colours is still masked.
  for (size_t i = 0; i < 40; ++i) page[i * 2 + 1] = static_cast<uint8_t>(i);
  EXPECT_EQ(pci_model::MaskSecretInPage(page.data(), page.size(), reinterpret_cast<const uint8_t*>(kSecret.data()), 40),
            1);
  EXPECT_EQ(Cells(page, 0, 40), kMasked);
  EXPECT_EQ(page[39 * 2 + 1], 39);
}

// Trace lines written on a private PC, read back from the file.
class TraceMask : public ::testing::Test {
 protected:
  void SetUp() override {
    vpc::Reset();
    // mkstemp replaces the X's in place, so the name has to be a writable array. Only the path is
    // needed afterwards, hence the close.
    char name[] = "/tmp/vpc-trace-XXXXXX";
    int fd = mkstemp(name);
    close(fd);
    path_ = name;
    vpc::SetTracePath(path_.c_str());
  }
  void TearDown() override {
    vpc::Reset();
    unlink(path_.c_str());
  }
  std::string Written() {
    // Flushed first, so that the file holds the lines ended so far.
    vpc::FlushTrace();
    return run::ReadFile(path_);
  }
  static void SetSecret(const std::string& secret) {
    // The length is passed in one byte, so a test secret must not exceed 255 characters.
    vpc::SetTraceMask(reinterpret_cast<const uint8_t*>(secret.data()), static_cast<uint8_t>(secret.size()));
  }
  std::string path_;
};

TEST_F(TraceMask, TextFieldsShowTheMarkerInsteadOfTheSecret) {
  SetSecret(kSecret);
  std::string nearMiss = kSecret;
  nearMiss.back() = '!';
  // The near miss directly follows a real occurrence, so masking must resume at exactly the right
  // character. Trace text takes the 14-character marker without the asterisks.
  const std::string tail = kSecret + " HIDE " + kSecret + nearMiss;
  vpc::Trace("exec")
      .Str("file", "START.DLL")
      .Bytes("tail", reinterpret_cast<const uint8_t*>(tail.data()), tail.size())
      .End();
  const std::string line = Written();
  EXPECT_EQ(line.find(kSecret), std::string::npos);
  EXPECT_NE(line.find("\"tail\":\"<launch token> HIDE <launch token>" + nearMiss + "\""), std::string::npos)
      << "only exact occurrences become the marker";
  EXPECT_NE(line.find("\"file\":\"START.DLL\""), std::string::npos);
}

TEST_F(TraceMask, PagesInTheTraceAndFromTheApiAreMasked) {
  SetSecret(kSecret);
  // Cells 70 to 109 cross the end of the 80-column first row.
  const std::vector<uint8_t> page = Page(70, kSecret);
  vpc::Trace("end").Page("page", page.data()).End();
  std::vector<uint8_t> expected = Page(70, kMasked);
  std::string hex;
  for (uint8_t byte : expected) {
    // Two hexadecimal digits and the terminating zero.
    char digits[3];
    snprintf(digits, sizeof digits, "%02x", byte);
    hex += digits;
  }
  EXPECT_NE(Written().find("\"page\":\"" + hex + "\""), std::string::npos);

  // The page handed out for the terminal view and screenshots; the programs
  // themselves still read what they wrote.
  for (size_t i = 0; i < kPageBytes; ++i) platform::WriteTextPage(static_cast<uint16_t>(i), page[i]);
  std::vector<uint8_t> shown(kPageBytes);
  vpc::TextPage(shown.data());
  EXPECT_TRUE(shown == expected);
  // Offset 140 is the character byte of cell 70: still the secret's "S", where the copy handed out
  // has "<".
  EXPECT_EQ(platform::ReadTextPage(70 * 2), static_cast<uint8_t>(kSecret[0]));
}

TEST_F(TraceMask, NoSecretNoChange) {
  // SetSecret is not called, so even this text must pass unchanged; a mask left from an earlier
  // test would show up here.
  const std::string tail = kSecret + " HIDE";
  vpc::Trace("exec").Bytes("tail", reinterpret_cast<const uint8_t*>(tail.data()), tail.size()).End();
  EXPECT_NE(Written().find("\"tail\":\"" + tail + "\""), std::string::npos);
}

}  // namespace
