/*
 * Tests the zlib wrappers in three ways: round trips over empty, repetitive and random-looking
 * data, the limit on the output buffer, and the error codes that errors carry. It also checks that
 * the LZ4 wrappers, which have no LZ4 support here, refuse every call and leave the output
 * untouched. The helper compress is shared by all zlib tests and returns the compressed length.
 */
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "storage/lz4_wrapper.h"
#include "storage/zlib_wrapper.h"

namespace {

// Bytes that deflate cannot shrink.
std::vector<unsigned char> noise(std::size_t size) {
  std::vector<unsigned char> bytes(size);
  // A fixed linear congruential generator gives the same bytes on every run. Taking bits 16 to 23
  // of the state avoids the short cycles of its lowest bits.
  uint32_t state = 12345;
  for (auto& byte : bytes) {
    state = state * 1103515245 + 12345;
    byte = static_cast<unsigned char>(state >> 16);
  }
  return bytes;
}

std::vector<unsigned char> text_like(std::size_t size) {
  std::vector<unsigned char> bytes(size);
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<unsigned char>("highway=residential;"[i % 20]);
  return bytes;
}

int compress(const std::vector<unsigned char>& in, std::vector<unsigned char>& out) {
  // Returns the compressed length. It throws Zlib_Deflate::Error when the room is too small, as
  // the buffer-limit test shows.
  return Zlib_Deflate(1).compress(in.data(), static_cast<int>(in.size()), out.data(),
                                  static_cast<int>(out.size()));
}

struct Round_Trip_Case {
  const char* name;
  std::vector<unsigned char> data;
};

class Zlib_Round_Trip : public ::testing::TestWithParam<Round_Trip_Case> {};

TEST_P(Zlib_Round_Trip, restores_the_input) {
  const std::vector<unsigned char>& data = GetParam().data;
  // Twice the input plus 64 bytes leaves room for the growth of incompressible data and for the
  // stream framing, even when the input is empty.
  std::vector<unsigned char> compressed(data.size() * 2 + 64);
  const int length = compress(data, compressed);
  ASSERT_GT(length, 0);

  // One spare byte matters: a result equal to data.size() then shows that the stream ended by
  // itself rather than by filling the buffer.
  std::vector<unsigned char> restored(data.size() + 1);
  const int restored_length =
      Zlib_Inflate().decompress(compressed.data(), length, restored.data(), int(restored.size()));
  ASSERT_EQ(restored_length, int(data.size()));
  restored.resize(restored_length);
  EXPECT_EQ(restored, data);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Zlib_Round_Trip,
    ::testing::Values(Round_Trip_Case{"empty", {}},
                      Round_Trip_Case{"repetitive", text_like(100000)},
                      Round_Trip_Case{"incompressible", noise(65536)}),
    [](const ::testing::TestParamInfo<Round_Trip_Case>& info) { return info.param.name; });

TEST(Zlib_Deflate, result_must_be_strictly_smaller_than_the_room) {
  const std::vector<unsigned char> data = text_like(5000);
  std::vector<unsigned char> ample(10000);
  const int needed = compress(data, ample);

  // needed is the exact compressed length. A buffer of exactly that size is refused with -5,
  // zlib's Z_BUF_ERROR, while one byte more succeeds, so callers must offer at least one byte
  // beyond the result.
  std::vector<unsigned char> exact(needed);
  try {
    compress(data, exact);
    FAIL() << "a result filling the buffer exactly was accepted";
  } catch (const Zlib_Deflate::Error& e) {
    EXPECT_EQ(e.zlib_error, -5);
    EXPECT_STREQ(e.what(), "Zlib_Deflate: -5");
  }
  std::vector<unsigned char> one_more(needed + 1);
  EXPECT_EQ(compress(data, one_more), needed);
}

TEST(Zlib_Inflate, errors_carry_their_codes) {
  const std::vector<unsigned char> data = text_like(5000);
  std::vector<unsigned char> compressed(10000);
  const int length = compress(data, compressed);

  struct Case {
    const char* name;
    std::vector<unsigned char> input;
    std::size_t room;
    int code;
  };
  std::vector<unsigned char> damaged(compressed.begin(), compressed.begin() + length);
  damaged[0] = 0x00;  // not a zlib header
  std::vector<unsigned char> cut(compressed.begin(), compressed.begin() + length / 2);
  // A buffer one byte short and a stream cut in half both give -5, because inflate runs out of
  // room or input before the stream ends. Overwriting the first byte gives -3, Z_DATA_ERROR, from
  // the header check.
  const Case cases[] = {
      {"room_too_small", std::vector<unsigned char>(compressed.begin(), compressed.begin() + length),
       data.size() - 1, -5},
      {"damaged_header", damaged, data.size(), -3},
      {"stream_cut_short", cut, data.size(), -5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned char> out(c.room);
    try {
      Zlib_Inflate().decompress(c.input.data(), int(c.input.size()), out.data(), int(out.size()));
      ADD_FAILURE() << "no error";
    } catch (const Zlib_Inflate::Error& e) {
      EXPECT_EQ(e.zlib_error, c.code);
      EXPECT_EQ(std::string(e.what()), "Zlib_Inflate: " + std::to_string(c.code));
    }
  }
}

TEST(Zlib_Inflate, ignores_bytes_after_the_stream) {
  const std::vector<unsigned char> data = text_like(3000);
  // The zero-filled tail after the stream is passed in as input too. decompress stops at the end
  // of the stream and still returns only data.size().
  std::vector<unsigned char> compressed(8192, 0);
  const int length = compress(data, compressed);
  ASSERT_LT(length, 8192);
  std::vector<unsigned char> out(data.size());
  EXPECT_EQ(Zlib_Inflate().decompress(compressed.data(), 8192, out.data(), int(out.size())),
            int(data.size()));
  EXPECT_EQ(out, data);
}

TEST(LZ4, every_use_fails_and_writes_nothing) {
  const std::vector<unsigned char> data = text_like(100);
  // Filling with 0xAB lets the final check show that neither failing call wrote to out.
  std::vector<unsigned char> out(200, 0xAB);
  const std::string message = "Vantis API was compiled without lz4 compression library support";
  try {
    LZ4_Deflate().compress(data.data(), 100, out.data(), 200);
    FAIL() << "LZ4 compression succeeded";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(e.what(), message);
  }
  try {
    LZ4_Inflate().decompress(data.data(), 100, out.data(), 200);
    FAIL() << "LZ4 decompression succeeded";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(e.what(), message);
  }
  EXPECT_EQ(out, std::vector<unsigned char>(200, 0xAB));
}

TEST(LZ4, error_texts_name_their_class) {
  // The message is the class name, a colon and the code, the same form the zlib errors use.
  EXPECT_STREQ(LZ4_Deflate::Error(-1).what(), "LZ4_Deflate: -1");
  EXPECT_STREQ(LZ4_Inflate::Error(7).what(), "LZ4_Inflate: 7");
}

}  // namespace
