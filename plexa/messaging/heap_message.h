#pragma once

// A message whose bytes live in one new[] buffer of its own, as the
// shared-memory and network backends keep them.

#include <cstring>

#include "plexa/messaging/messaging.h"

class HeapMessage : public Message {
 public:
  void init(size_t sz) override {
    close();
    size = sz;
    data = new char[size];
  }
  void init(char* d, size_t sz) override {
    init(sz);
    if (sz > 0) std::memcpy(data, d, sz);
  }
  void close() override {
    delete[] data;  // also the buffer of an empty message
    data = nullptr;
    size = 0;
  }
  size_t getSize() override { return size; }
  char* getData() override { return data; }
  ~HeapMessage() override { close(); }

 protected:
  HeapMessage() = default;
  // Adopts bytes allocated with new[].
  void adopt(char* d, size_t sz) {
    close();
    data = d;
    size = sz;
  }

 private:
  char* data = nullptr;
  size_t size = 0;
};
