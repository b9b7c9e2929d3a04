#pragma once

// Memory of received messages, kept by the thread that freed it for its next
// receive. A reader that takes a message, handles it and drops it before the
// next receive then allocates nothing per message: the same few buffers and
// message objects go round. Each thread keeps only a few, and no buffer above
// kMaxSpareCapacity; at thread end they are freed.

#include <cstddef>

namespace spare_message_memory {

constexpr size_t kMaxSpareCapacity = 1024 * 1024;

// A buffer of at least `size` bytes; its real capacity is written back.
// nullptr (capacity 0) when memory runs out.
char* take_buffer(size_t size, size_t* capacity);
// Any spare buffer, nullptr when there is none.
char* take_any_buffer(size_t* capacity);
// Buffers come from take_buffer, take_any_buffer or new char[capacity].
void give_buffer(char* data, size_t capacity);

// Memory for one message object of `size` bytes (always the same size).
void* take_object(size_t size);
void give_object(void* memory);

}  // namespace spare_message_memory
