#ifndef TESSEL_STORAGE_LZ4_WRAPPER_H
#define TESSEL_STORAGE_LZ4_WRAPPER_H

// LZ4 is named in the file format but not built into this system: every use
// fails with a runtime_error, so files that name it can be opened but
// neither read nor written.

#include <exception>
#include <string>

class LZ4_Deflate {
 public:
  class Error : public std::exception {
   public:
    explicit Error(int lz4_error);
    const char* what() const noexcept override { return text.c_str(); }
    int lz4_error;

   private:
    std::string text;
  };

  LZ4_Deflate() = default;
  int compress(const void* in, int in_size, void* out, int out_buffer_size);
};

class LZ4_Inflate {
 public:
  class Error : public std::exception {
   public:
    explicit Error(int lz4_error);
    const char* what() const noexcept override { return text.c_str(); }
    int lz4_error;

   private:
    std::string text;
  };

  LZ4_Inflate() = default;
  int decompress(const void* in, int in_size, void* out, int out_buffer_size);
};

#endif
