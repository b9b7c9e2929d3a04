// The device's parameter store: one file per key under a shared directory,
// replaced atomically by writers and read without locking.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

enum ParamKeyType : uint32_t {
  PERSISTENT = 0x02,
  CLEAR_ON_MANAGER_START = 0x04,
  CLEAR_ON_MURAK_DISCONNECT = 0x08,
  CLEAR_ON_IGNITION_ON = 0x10,
  CLEAR_ON_IGNITION_OFF = 0x20,
  DONT_LOG = 0x40,
  ALL = 0xFFFFFFFF,
};

class Params {
 public:
  Params();
  explicit Params(const std::string& path);

  bool checkKey(const std::string& key) const;
  // The key's flags; 0 for a key outside the table (the table is not grown).
  ParamKeyType getKeyType(const std::string& key) const;

  // 0 on success, negative on failure. Keys that would leave the store
  // (empty, ".", "..", containing "/" or NUL) are refused with -1.
  int put(const std::string& key, const char* value, size_t value_size);
  int put(const std::string& key, const std::string& value) {
    return put(key, value.data(), value.size());
  }
  // The value, or an empty text when the key has none. With `block` set,
  // waits until the value is non-empty or SIGINT/SIGTERM arrives.
  std::string get(const std::string& key, bool block = false) const;
  int remove(const std::string& key);
  std::map<std::string, std::string> readAll() const;
  // Deletes every table key whose flags share a bit with `type`.
  void clearAll(ParamKeyType type);

  const std::string& path() const { return params_path; }

 private:
  const std::string params_path;
};

// Whether a key names a file directly inside the key directory.
bool params_key_is_safe(const std::string& key);
