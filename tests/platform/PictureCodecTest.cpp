// Pictures from the content folder and from servers: what they declare bounds what they cost.
#include "platform/render/PictureCodec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Bits of a deflate stream, least significant first, as the format packs them.
class BitWriter {
 public:
  void bits(uint32_t value, int count) {  // value's low bits, lowest first
    for (int i = 0; i < count; ++i) put((value >> i) & 1);
  }
  void code(uint32_t value, int count) {  // a Huffman code, highest bit first
    for (int i = count - 1; i >= 0; --i) put((value >> i) & 1);
  }
  std::string done() { return m_out; }

 private:
  void put(uint32_t bit) {
    if (m_used == 0) m_out.push_back(0);
    m_out.back() = static_cast<char>(m_out.back() | (bit << m_used));
    m_used = (m_used + 1) % 8;
  }
  std::string m_out;
  int m_used = 0;
};

void be32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(v >> shift));
}

uint32_t crc32(const std::string& bytes) {
  uint32_t c = 0xffffffffu;
  for (unsigned char b : bytes) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1)));
  }
  return ~c;
}

void chunk(std::string& png, const std::string& type, const std::string& data) {
  be32(png, static_cast<uint32_t>(data.size()));
  png += type + data;
  be32(png, crc32(type + data));
}

// An RGBA PNG declaring width x height whose pixel data inflates to `zeros` zero bytes: a zero
// literal, then matches of 258 bytes at distance 1 in one block of fixed codes.
std::string pngOfZeros(uint32_t width, uint32_t height, uint64_t zeros) {
  BitWriter w;
  w.bits(1, 1);     // the last block
  w.bits(1, 2);     // fixed codes
  w.code(0x30, 8);  // literal 0
  uint64_t written = 1;
  uint32_t a = 1, b = 1;
  while (written + 258 <= zeros) {
    w.code(0xc5, 8);  // length 258
    w.code(0, 5);     // distance 1
    written += 258;
  }
  while (written < zeros) {
    w.code(0x30, 8);
    ++written;
  }
  w.code(0, 7);  // end of block
  // Adler-32 of zeros: the first sum stays 1, the second grows by one a byte.
  b = static_cast<uint32_t>(written % 65521);
  std::string zlib = "\x78\x01" + w.done();
  be32(zlib, (b << 16) | a);

  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  be32(header, width);
  be32(header, height);
  header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, no interlace
  chunk(png, "IHDR", header);
  chunk(png, "IDAT", zlib);
  chunk(png, "IEND", "");
  return png;
}

TEST(PictureCodec, DataThatInflatesPastTheDeclaredSizeIsRefused) {
  struct Case {
    const char* name;
    uint32_t width, height;
    uint64_t zeros;
    bool decodes;
  };
  const Case cases[] = {
      {"exactly its rows", 64, 64, 64 * (1 + 64 * 4), true},
      {"1x1 inflating to 64 MiB", 1, 1, 64ull << 20, false},
      {"256x256 inflating to 16 times its rows", 256, 256, 16ull * 256 * (1 + 256 * 4), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string png = pngOfZeros(c.width, c.height, c.zeros);
    engine::Result<engine::DecodedPicture> decoded = engine::decodePicture(png);
    EXPECT_EQ(decoded.ok(), c.decodes) << decoded.error();
    if (decoded.ok()) {
      EXPECT_EQ(decoded->width, static_cast<int>(c.width));
      EXPECT_EQ(decoded->rgba.size(), size_t{c.width} * c.height * 4);
    } else {
      EXPECT_NE(decoded.error().find("decompression bomb"), std::string::npos) << decoded.error();
    }
  }
  // The largest picture allowed still decodes, after the refusals.
  engine::Result<engine::DecodedPicture> largest =
      engine::decodePicture(pngOfZeros(4096, 4096, 4096ull * (1 + 4096 * 4)));
  ASSERT_TRUE(largest.ok()) << largest.error();
  EXPECT_EQ(largest->height, 4096);
}

}  // namespace
