#include "plexa/messaging/spare_message_memory.h"

#include <new>

// The C++ runtime's registration of thread_local destructors.
extern "C" int __cxa_thread_atexit(void (*destructor)(void*), void* object, void* dso_handle) noexcept;
extern "C" char __dso_handle;

namespace spare_message_memory {
namespace {

constexpr int kSpares = 4;

struct Buffer {
  char* data;
  size_t capacity;
};

// Plain thread-local storage without a constructor or destructor: it is
// reached without a lookup call (initial-exec) or an initialisation check,
// and a message freed after the thread's cleanup ran (by a static destructor,
// say) still finds it and is then simply freed.
struct Spares {
  Buffer buffers[kSpares];
  int num_buffers;
  void* objects[kSpares];
  int num_objects;
  bool armed;
  bool closed;
};
__attribute__((tls_model("initial-exec"))) thread_local Spares spares;

void free_spares(void*) {
  for (int i = 0; i < spares.num_buffers; ++i) delete[] spares.buffers[i].data;
  for (int i = 0; i < spares.num_objects; ++i) ::operator delete(spares.objects[i]);
  spares.num_buffers = spares.num_objects = 0;
  spares.closed = true;
}

// The first spare kept on a thread registers the cleanup at the thread's end
// (or the program's, for the main thread), as a thread_local destructor would.
bool may_keep() {
  if (spares.closed) return false;
  if (!spares.armed) {
    spares.armed = true;
    __cxa_thread_atexit(free_spares, nullptr, &__dso_handle);
  }
  return true;
}

// Sizes are rounded up so that messages of nearby sizes share buffers.
size_t rounded(size_t size) { return (size + 63) & ~size_t(63); }

}  // namespace

char* take_buffer(size_t size, size_t* capacity) {
  for (int i = spares.num_buffers - 1; i >= 0; --i) {
    if (spares.buffers[i].capacity >= size) {
      Buffer found = spares.buffers[i];
      spares.buffers[i] = spares.buffers[--spares.num_buffers];
      *capacity = found.capacity;
      return found.data;
    }
  }
  *capacity = rounded(size);
  char* data = new (std::nothrow) char[*capacity];
  if (data == nullptr) *capacity = 0;
  return data;
}

char* take_any_buffer(size_t* capacity) {
  if (spares.num_buffers == 0) {
    *capacity = 0;
    return nullptr;
  }
  Buffer found = spares.buffers[--spares.num_buffers];
  *capacity = found.capacity;
  return found.data;
}

void give_buffer(char* data, size_t capacity) {
  if (data == nullptr) return;
  if (capacity > kMaxSpareCapacity || !may_keep()) {
    delete[] data;
    return;
  }
  if (spares.num_buffers == kSpares) {
    // The smallest spare makes room: bigger ones serve more messages.
    int smallest = 0;
    for (int i = 1; i < kSpares; ++i) {
      if (spares.buffers[i].capacity < spares.buffers[smallest].capacity) smallest = i;
    }
    if (spares.buffers[smallest].capacity >= capacity) {
      delete[] data;
      return;
    }
    delete[] spares.buffers[smallest].data;
    spares.buffers[smallest] = spares.buffers[--spares.num_buffers];
  }
  spares.buffers[spares.num_buffers++] = {data, capacity};
}

void* take_object(size_t size) {
  if (spares.num_objects > 0) return spares.objects[--spares.num_objects];
  return ::operator new(size);
}

void give_object(void* memory) {
  if (memory == nullptr) return;
  if (spares.num_objects == kSpares || !may_keep()) {
    ::operator delete(memory);
    return;
  }
  spares.objects[spares.num_objects++] = memory;
}

}  // namespace spare_message_memory
