#ifndef TESSEL_STORAGE_COMPRESSION_METHODS_H
#define TESSEL_STORAGE_COMPRESSION_METHODS_H

// Block compression methods as named in index file headers.
enum Compression_Method { NO_COMPRESSION = 0, ZLIB_COMPRESSION = 1, LZ4_COMPRESSION = 2 };

#endif
