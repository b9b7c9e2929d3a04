// A stream buffer that counts what is written to it and keeps nothing, so
// that a bench measures printing without the cost of a sink.
#pragma once

#include <cstdint>
#include <streambuf>

class Counting_Buffer : public std::streambuf {
 public:
  uint64_t bytes = 0;

 protected:
  std::streamsize xsputn(const char*, std::streamsize n) override {
    bytes += static_cast<uint64_t>(n);
    return n;
  }
  int_type overflow(int_type c) override {
    if (!traits_type::eq_int_type(c, traits_type::eof())) ++bytes;
    return traits_type::not_eof(c);
  }
};
