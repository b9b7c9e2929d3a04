#ifndef TESSEL_STORAGE_ZLIB_WRAPPER_H
#define TESSEL_STORAGE_ZLIB_WRAPPER_H

// One zlib stream per block: a codec object compresses or decompresses
// exactly one block in a single call and is then destroyed.

#include <exception>
#include <string>

#include <zlib.h>

class Zlib_Deflate {
 public:
  class Error : public std::exception {
   public:
    explicit Error(int zlib_error);
    const char* what() const noexcept override { return text.c_str(); }
    int zlib_error;

   private:
    std::string text;
  };

  explicit Zlib_Deflate(int level);
  ~Zlib_Deflate();
  Zlib_Deflate(const Zlib_Deflate&) = delete;
  Zlib_Deflate& operator=(const Zlib_Deflate&) = delete;

  // Returns the stream length, which is always strictly below out_buffer_size.
  int compress(const void* in, int in_size, void* out, int out_buffer_size);

 private:
  z_stream strm;
};

class Zlib_Inflate {
 public:
  class Error : public std::exception {
   public:
    explicit Error(int zlib_error);
    const char* what() const noexcept override { return text.c_str(); }
    int zlib_error;

   private:
    std::string text;
  };

  Zlib_Inflate();
  ~Zlib_Inflate();
  Zlib_Inflate(const Zlib_Inflate&) = delete;
  Zlib_Inflate& operator=(const Zlib_Inflate&) = delete;

  // Returns the number of bytes written to out; bytes after the end of the
  // stream are ignored.
  int decompress(const void* in, int in_size, void* out, int out_buffer_size);
  // Length of the stream that the last decompress read, trailer included:
  // the bytes a writer stored, without the padding of its last page.
  int stream_length() const { return static_cast<int>(strm.total_in); }

 private:
  z_stream strm;
};

#endif
