/*
 * Gives both LZ4 error classes a text naming the class and code, and makes compress and decompress
 * always throw runtime_error.
 */
#include "storage/lz4_wrapper.h"

#include <stdexcept>

namespace {
const char* const lz4_missing = "Vantis API was compiled without lz4 compression library support";
}

// Stored so what() can point into it.
LZ4_Deflate::Error::Error(int lz4_error)
    : lz4_error(lz4_error), text("LZ4_Deflate: " + std::to_string(lz4_error)) {}

LZ4_Inflate::Error::Error(int lz4_error)
    : lz4_error(lz4_error), text("LZ4_Inflate: " + std::to_string(lz4_error)) {}

int LZ4_Deflate::compress(const void*, int, void*, int) { throw std::runtime_error(lz4_missing); }

int LZ4_Inflate::decompress(const void*, int, void*, int) { throw std::runtime_error(lz4_missing); }
