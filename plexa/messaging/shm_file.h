#pragma once

// Opening the files that processes share under /dev/shm. /dev/shm is
// world-writable, so a planted symbolic link or a file of the wrong kind or
// length must not be followed or mapped.

#include <cstdint>
#include <string>

// "/dev/shm/" plus the VORANT_PREFIX directory and "/" when that is set.
// Empty when the prefix contains "..", which could leave /dev/shm.
std::string shm_base_dir();

// shm_base_dir() followed by `relative`; empty when the base is refused.
std::string shm_path_under_prefix(const std::string& subdir, const std::string& name);

// True when `text` holds "..".
bool has_parent_reference(const std::string& text);

// Opens (creating with mode 0664 if missing) a regular file without
// following a symbolic link. Succeeds only when the file is new (length 0) or
// already `expected_size` bytes long. Returns the descriptor or -1.
int open_shm_file(const std::string& path, uint64_t expected_size);
