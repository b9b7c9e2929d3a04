/*
 * Pins down the byte reader that gnssd parses with: integer reads in either byte order, sign
 * extension, little-endian IEEE floats, big-endian bit fields that continue across bytes and
 * calls, substreams, seeks, and the exception thrown when bytes run out. Each case builds a fresh
 * stream from a string whose length is given explicitly, so embedded zero bytes stay part of the
 * data.
 */
#include "system/gnssd/byte_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace gnssd {
namespace {

ByteStream stream_of(const std::string& bytes) { return ByteStream(bytes); }

// Bytes 01 02 read as u2le give 0x0201 and as u2be give 0x0102. Each reader must also advance the
// position by exactly its width.
TEST(ByteStream, IntegerReadersTakeTheirByteOrder) {
  const std::string bytes("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
  struct Case {
    const char* name;
    std::function<int64_t(ByteStream&)> read;
    int64_t expected;
    size_t pos_after;
  };
  const Case cases[] = {
      {"u1", [](ByteStream& s) { return s.read_u1(); }, 0x01, 1},
      {"u2le", [](ByteStream& s) { return s.read_u2le(); }, 0x0201, 2},
      {"u2be", [](ByteStream& s) { return s.read_u2be(); }, 0x0102, 2},
      {"u4le", [](ByteStream& s) { return s.read_u4le(); }, 0x04030201, 4},
  };
  for (const Case& c : cases) {
    ByteStream s = stream_of(bytes);
    EXPECT_EQ(c.read(s), c.expected) << c.name;
    EXPECT_EQ(s.pos(), c.pos_after) << c.name;
  }
}

// Stream a reads s1 and then s2le from the same bytes, so the second read starts at offset 1. The
// bytes 00 80 read little-endian are 0x8000, the smallest 16-bit value.
TEST(ByteStream, SignedReadersExtendTheSign) {
  const std::string ff("\xff\xff\xff\xff", 4);
  const std::string min("\x00\x80\x00\x80", 4);
  ByteStream a = stream_of(ff);
  EXPECT_EQ(a.read_s1(), -1);
  EXPECT_EQ(a.read_s2le(), -1);
  ByteStream b = stream_of(ff);
  EXPECT_EQ(b.read_s4le(), -1);
  ByteStream c = stream_of(min);
  EXPECT_EQ(c.read_s2le(), -32768);
  ByteStream d = stream_of(min);
  EXPECT_EQ(d.read_s4le(), static_cast<int32_t>(0x80008000u));
}

TEST(ByteStream, FloatReadersAreLittleEndianIeee) {
  // 1.5f is 0x3FC00000; -2.25 is 0xC002000000000000.
  const std::string bytes("\x00\x00\xc0\x3f\x00\x00\x00\x00\x00\x00\x02\xc0", 12);
  ByteStream s = stream_of(bytes);
  EXPECT_EQ(s.read_f4le(), 1.5f);
  EXPECT_EQ(s.read_f8le(), -2.25);
  EXPECT_TRUE(s.is_eof());
}

TEST(ByteStream, BitFieldsRunOnAcrossBytesAndCalls) {
  // A 64-bit field that starts five bits into the first byte, as the data
  // of a GLONASS string does.
  const std::string bytes("\xb5\xff\x00\xff\x00\xff\x00\xff\x00\xff\x12", 11);
  ByteStream s = stream_of(bytes);
  EXPECT_EQ(s.read_bits_int_be(1), 1u);
  EXPECT_EQ(s.read_bits_int_be(4), 0x6u);  // 0110
  // 0xb5 is 10110101: the first read takes 1 and the next takes 0110. This field then takes the
  // last three bits 101, seven whole bytes and the top five bits of the following 0x00. After it,
  // 3 bits finish that byte, 12 bits span 0xff and the high half of 0x12, and the last 4 bits are
  // its low half.
  EXPECT_EQ(s.read_bits_int_be(64), 0xbfe01fe01fe01fe0u);
  EXPECT_EQ(s.read_bits_int_be(3), 0x0u);
  EXPECT_EQ(s.read_bits_int_be(12), 0xff1u);
  EXPECT_EQ(s.read_bits_int_be(4), 0x2u);
  EXPECT_TRUE(s.is_eof());
}

// Width counts from the top of the first byte: 0xe0 read 3 wide is 111, which is -1, and 0x40 read
// 2 wide is 01, which is 1.
TEST(ByteStream, SignedBitFieldsAreTwosComplement) {
  struct Case {
    std::string bytes;
    int width;
    int64_t expected;
  };
  const Case cases[] = {
      {std::string("\x80", 1), 8, -128},
      {std::string("\x7f", 1), 8, 127},
      {std::string("\xff\xff", 2), 16, -1},
      {std::string("\xe0", 1), 3, -1},           // 111
      {std::string("\x80\x00\x00\x00", 4), 32, INT32_MIN},
      {std::string("\x40", 1), 2, 1},            // 01
  };
  for (const Case& c : cases) {
    ByteStream s = stream_of(c.bytes);
    EXPECT_EQ(s.read_bits_int_be_signed(c.width), c.expected) << c.width;
  }
}

// After a 4-bit read the low four bits of 0xf0 are dropped. read_u1 takes the next whole byte, and
// a later bit read starts fresh at 0x34.
TEST(ByteStream, ByteReadAfterBitsStartsAtTheNextByte) {
  const std::string bytes("\xf0\x12\x34", 3);
  ByteStream s = stream_of(bytes);
  EXPECT_EQ(s.read_bits_int_be(4), 0xfu);
  EXPECT_EQ(s.read_u1(), 0x12);
  EXPECT_EQ(s.read_bits_int_be(8), 0x34u);
}

// Each read needs more than the three bytes (25 bits needs a fourth byte). A second fresh stream
// checks that the same error can be caught as std::exception, which holds only if EndOfStreamError
// derives from it.
TEST(ByteStream, ReadingPastTheEndThrowsAStandardException) {
  const std::string three("\x01\x02\x03", 3);
  const std::function<void(ByteStream&)> reads[] = {
      [](ByteStream& s) { s.read_u4le(); },
      [](ByteStream& s) { s.read_f8le(); },
      [](ByteStream& s) { s.read_bytes(4); },
      [](ByteStream& s) { s.read_bits_int_be(25); },
      [](ByteStream& s) { s.substream(4); },
      [](ByteStream& s) { s.seek(4); },
  };
  for (const auto& read : reads) {
    ByteStream s = stream_of(three);
    EXPECT_THROW(read(s), EndOfStreamError);
    ByteStream again = stream_of(three);
    EXPECT_THROW(read(again), std::exception);
  }
}

// substream(2) takes bytes 02 03 and moves the parent past them, so the parent next reads 04. The
// substream throws once its two bytes are used, even though the parent has more.
TEST(ByteStream, SubstreamIsConfinedToItsBytes) {
  const std::string bytes("\x01\x02\x03\x04\x05", 5);
  ByteStream s = stream_of(bytes);
  s.read_u1();
  ByteStream sub = s.substream(2);
  EXPECT_EQ(s.pos(), 3u);
  EXPECT_EQ(sub.size(), 2u);
  EXPECT_EQ(sub.read_u2le(), 0x0302);
  EXPECT_THROW(sub.read_u1(), EndOfStreamError);
  EXPECT_EQ(s.read_u1(), 0x04);
}

// Seeking to 0 after a 3-bit read restarts on a byte boundary, so 8 bits give the whole 0xab.
// Seeking to the size, 2, is allowed and leaves the stream at its end.
TEST(ByteStream, SeekMovesAndDropsPendingBits) {
  const std::string bytes("\xab\xcd", 2);
  ByteStream s = stream_of(bytes);
  s.read_bits_int_be(3);
  s.seek(0);
  EXPECT_EQ(s.read_bits_int_be(8), 0xabu);
  s.seek(2);
  EXPECT_TRUE(s.is_eof());
}

}  // namespace
}  // namespace gnssd
