/*
 * Checks the parts of the terminal support that need no X server or emulator: decoding a window
 * dump, splitting a picture into cells, the colour arithmetic and the search for tools. Dump
 * builds its input byte by byte in memory, so a test can vary one layout property or damage one
 * field and see how ParseXwd reacts. The cell tests paint small pictures by hand through TwoCells.
 * The last test changes PATH for the whole process and puts it back.
 */
#include "tests/support/x_terminal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

using e2e::Rgb;

// A window dump as xwd(1) writes one: the header most significant byte first, the window's
// name, colour entries, then the rows of pixels in the byte order the header names.
struct Dump {
  int width = 2;
  int height = 2;
  int bitsPerPixel = 32;
  int byteOrder = 0;  // 0: least significant byte first
  int padding = 0;    // bytes after each row
  int colours = 0;    // colour map entries (ignored for true colour)
  // Row by row from the top left. Bytes() indexes width * height entries without a check, so this
  // must be filled first.
  std::vector<Rgb> pixels;
  std::string Bytes() const {
    std::string out;
    // Appends a 32-bit value most significant byte first, whatever byteOrder says, since that
    // applies to the pixels alone.
    auto card = [&](std::uint32_t v) {
      for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(v >> shift & 0xFF);
    };
    const std::string name = "fontmend";
    const int bytesPerPixel = bitsPerPixel / 8;
    // 25 fields of 4 bytes make 100; the name's 8 characters and its NUL bring the header size in
    // the first field to 109, where the colour entries begin.
    const std::uint32_t fields[25] = {100 + static_cast<std::uint32_t>(name.size()) + 1,
                                      7,
                                      2,
                                      24,
                                      static_cast<std::uint32_t>(width),
                                      static_cast<std::uint32_t>(height),
                                      0,
                                      static_cast<std::uint32_t>(byteOrder),
                                      32,
                                      0,
                                      32,
                                      static_cast<std::uint32_t>(bitsPerPixel),
                                      static_cast<std::uint32_t>(width * bytesPerPixel + padding),
                                      4,
                                      0xFF0000,
                                      0x00FF00,
                                      0x0000FF,
                                      8,
                                      256,
                                      static_cast<std::uint32_t>(colours),
                                      static_cast<std::uint32_t>(width),
                                      static_cast<std::uint32_t>(height),
                                      0,
                                      0,
                                      0};
    for (std::uint32_t field : fields) card(field);
    out += name + '\0';
    // Each entry takes 12 bytes. The filler is not zero, so a reader that failed to skip the
    // entries would get 0x555555 as its first pixels.
    out += std::string(static_cast<size_t>(colours) * 12, '\x55');
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const Rgb pixel = pixels[static_cast<size_t>(y * width + x)];
        std::string bytes;
        // Most significant byte first: at 32 bits 0x123456 becomes 00 12 34 56, and the reversal
        // below makes it 56 34 12 00.
        for (int k = bytesPerPixel - 1; k >= 0; --k) bytes += static_cast<char>(pixel >> (8 * k));
        if (byteOrder == 0) bytes = std::string(bytes.rbegin(), bytes.rend());
        out += bytes;
      }
      out += std::string(static_cast<size_t>(padding), '\0');
    }
    return out;
  }
};

TEST(ParseXwd, ReadsEachPixelLayout) {
  const std::vector<Rgb> pixels = {0x123456, 0xFFFFFF, 0x000000, 0xAA5500};
  struct Layout {
    int bitsPerPixel, byteOrder, padding, colours;
  };
  // With 24 bits and 2 bytes of padding a row is 2 * 3 + 2 = 8 bytes, so the second row is right
  // only if the reader steps by the stated row length. The last layout puts 16 * 12 = 192 bytes of
  // colour entries before the pixels.
  for (const Layout layout :
       {Layout{32, 0, 0, 0}, Layout{32, 1, 0, 0}, Layout{24, 0, 2, 0}, Layout{24, 1, 0, 16}}) {
    Dump dump;
    dump.bitsPerPixel = layout.bitsPerPixel;
    dump.byteOrder = layout.byteOrder;
    dump.padding = layout.padding;
    dump.colours = layout.colours;
    dump.pixels = pixels;
    const e2e::Picture picture = e2e::ParseXwd(dump.Bytes());
    SCOPED_TRACE(testing::Message() << layout.bitsPerPixel << " bits, order " << layout.byteOrder);
    // Fatal checks, because At() indexes the pixels without a bounds check.
    ASSERT_EQ(picture.width(), 2);
    ASSERT_EQ(picture.height(), 2);
    EXPECT_EQ(picture.At(0, 0), 0x123456u);
    EXPECT_EQ(picture.At(1, 0), 0xFFFFFFu);
    EXPECT_EQ(picture.At(0, 1), 0x000000u);
    EXPECT_EQ(picture.At(1, 1), 0xAA5500u);
  }
}

TEST(ParseXwd, RefusesWhatItCannotRead) {
  Dump dump;
  dump.pixels = {1, 2, 3, 4};
  const std::string whole = dump.Bytes();
  std::string paletted = whole;
  // Field 13 is the visual class; its low byte is the last of the four.
  paletted[13 * 4 + 3] = 3;  // PseudoColor
  std::string sixteenBits = whole;
  sixteenBits[11 * 4 + 3] = 16;
  // The dump is 109 + 16 = 125 bytes: the first cut ends inside the header, the second loses one
  // byte of the last pixel.
  for (const std::string& bytes :
       {whole.substr(0, 50), whole.substr(0, whole.size() - 1), paletted, sixteenBits}) {
    EXPECT_THROW(e2e::ParseXwd(bytes), std::runtime_error);
  }
}

// A 2x1 grid of 3x2 cells.
e2e::Shot TwoCells(const std::vector<Rgb>& left, const std::vector<Rgb>& right) {
  e2e::Picture picture(6, 2);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      picture.At(x, y) = left[static_cast<size_t>(y * 3 + x)];
      picture.At(x + 3, y) = right[static_cast<size_t>(y * 3 + x)];
    }
  }
  return e2e::Shot(picture, 1, 2);
}

TEST(Shot, CellsBackgroundIsItsMostFrequentColourAndInkTheNext) {
  // In the left cell 7 occurs four times, 1 and 2 once each. The tie for the ink goes to 1, while
  // inkPixels counts both.
  const e2e::Shot shot = TwoCells({7, 7, 7, 1, 7, 2}, {5, 5, 5, 5, 5, 5});
  EXPECT_EQ(shot.cellWidth(), 3);
  EXPECT_EQ(shot.cellHeight(), 2);
  const e2e::CellLook text = shot.Cell(1, 1);
  EXPECT_EQ(text.background, 7u);
  EXPECT_EQ(text.ink, Rgb{1});
  EXPECT_EQ(text.inkPixels, 2);
  const e2e::CellLook blank = shot.Cell(1, 2);
  EXPECT_EQ(blank.background, 5u);
  EXPECT_FALSE(blank.ink);
  EXPECT_EQ(blank.Contrast(), 1.0);
  EXPECT_EQ(shot.Pixel(1, 2, 0, 0), 5u);
  EXPECT_THROW(shot.Pixel(1, 3, 0, 0), std::out_of_range);
  // 7 pixels do not divide into 2 columns.
  EXPECT_THROW(e2e::Shot(e2e::Picture(7, 2), 1, 2), std::runtime_error);
}

TEST(ContrastRatio, AsWcagDefinesIt) {
  struct Case {
    Rgb a, b;
    double ratio;
  };
  for (const Case c : {Case{0x000000, 0xFFFFFF, 21.0}, Case{0xFFFFFF, 0xE5E5E5, 1.26},
                       Case{0x555555, 0xAAAAAA, 3.21}, Case{0xFFFFFF, 0x0000AA, 13.29},
                       Case{0x123456, 0x123456, 1.0}}) {
    EXPECT_NEAR(e2e::ContrastRatio(c.a, c.b), c.ratio, 0.01) << std::hex << c.a << " " << c.b;
    // The order of the two colours must not matter.
    EXPECT_NEAR(e2e::ContrastRatio(c.b, c.a), c.ratio, 0.01);
  }
  // The channels differ by 0x0A, 0 and 0x20; the largest counts, not the sum.
  EXPECT_EQ(e2e::ChannelDistance(0x102030, 0x1A2010), 0x20);
}

// The tests skip, naming what is missing, on a machine without the tools.
TEST(MissingXTools, NamesEachToolNotOnPath) {
  const char* path = std::getenv("PATH");
  // Copied before setenv, which may invalidate the pointer getenv returned.
  const std::string saved = path != nullptr ? path : "";
  testsupport::TempFolder empty;
  // An empty folder as the whole PATH makes every tool missing, whatever the machine has
  // installed.
  setenv("PATH", empty.Path().c_str(), 1);
  const std::string withRxvt = e2e::MissingXTools(true);
  const std::string without = e2e::MissingXTools(false);
  setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(withRxvt, "Xvfb xterm xwd xdotool urxvt");
  EXPECT_EQ(without, "Xvfb xterm xwd xdotool");
}

}  // namespace
