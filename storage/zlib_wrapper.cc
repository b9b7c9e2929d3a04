/*
 * Wraps one zlib deflate stream and one zlib inflate stream, each set up in its constructor, used
 * for a single whole-buffer call, and released in its destructor. Both calls pass Z_FINISH, so all
 * input and all output must fit in the buffers given. Any zlib code other than success becomes an
 * Error that carries that code.
 */
#include "storage/zlib_wrapper.h"

#include <cstring>

Zlib_Deflate::Error::Error(int zlib_error)
    : zlib_error(zlib_error), text("Zlib_Deflate: " + std::to_string(zlib_error)) {}

Zlib_Inflate::Error::Error(int zlib_error)
    : zlib_error(zlib_error), text("Zlib_Inflate: " + std::to_string(zlib_error)) {}

Zlib_Deflate::Zlib_Deflate(int level) {
  // Zeroing the stream first means every field zlib does not set itself starts from a known value.
  std::memset(&strm, 0, sizeof(strm));
  // Z_NULL allocators make zlib use its default memory functions.
  strm.zalloc = Z_NULL;
  strm.zfree = Z_NULL;
  strm.opaque = Z_NULL;
  // A level zlib does not accept makes deflateInit fail, and that failure is thrown as an Error
  // with its code.
  int ret = deflateInit(&strm, level);
  if (ret != Z_OK)
    throw Error(ret);
}

Zlib_Deflate::~Zlib_Deflate() { deflateEnd(&strm); }

int Zlib_Deflate::compress(const void* in, int in_size, void* out, int out_buffer_size) {
  strm.next_in = static_cast<Bytef*>(const_cast<void*>(in));
  strm.avail_in = static_cast<uInt>(in_size);
  strm.next_out = static_cast<Bytef*>(out);
  strm.avail_out = static_cast<uInt>(out_buffer_size);

  // With Z_FINISH, Z_STREAM_END means the whole stream, trailer included, fit in the output in
  // this one call.
  int ret = deflate(&strm, Z_FINISH);
  // A result that fills the buffer exactly is refused as well: the caller
  // cannot tell it from a truncated stream.
  if (ret != Z_STREAM_END || strm.avail_in != 0 || strm.avail_out == 0)
    throw Error(Z_BUF_ERROR);
  // The length is the space given minus the space left: 100 bytes given with 37 left over returns
  // 63.
  return out_buffer_size - static_cast<int>(strm.avail_out);
}

Zlib_Inflate::Zlib_Inflate() {
  std::memset(&strm, 0, sizeof(strm));
  strm.zalloc = Z_NULL;
  strm.zfree = Z_NULL;
  strm.opaque = Z_NULL;
  // inflateInit reads next_in and avail_in, so both are set before the call.
  strm.avail_in = 0;
  strm.next_in = Z_NULL;
  int ret = inflateInit(&strm);
  if (ret != Z_OK)
    throw Error(ret);
}

Zlib_Inflate::~Zlib_Inflate() { inflateEnd(&strm); }

int Zlib_Inflate::decompress(const void* in, int in_size, void* out, int out_buffer_size) {
  strm.next_in = static_cast<Bytef*>(const_cast<void*>(in));
  strm.avail_in = static_cast<uInt>(in_size);
  strm.next_out = static_cast<Bytef*>(out);
  strm.avail_out = static_cast<uInt>(out_buffer_size);

  int ret = inflate(&strm, Z_FINISH);
  if (ret == Z_STREAM_END)
    return out_buffer_size - static_cast<int>(strm.avail_out);
  if (ret == Z_NEED_DICT || ret == Z_STREAM_ERROR || ret == Z_DATA_ERROR || ret == Z_MEM_ERROR)
    throw Error(ret);
  // Any other outcome, such as output that ran out of room or input that ended before the stream
  // did, is reported as Z_BUF_ERROR.
  throw Error(Z_BUF_ERROR);
}
