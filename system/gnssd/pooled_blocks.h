#pragma once

#include <cstddef>
#include <new>

namespace gnssd {

// Memory for the blocks of a list a frame repeats (satellites, measurements):
// a frame decodes dozens of equal blocks and frees them all after, which the
// general allocator serves poorly once its per-size cache runs out. Freed
// blocks wait on a list of their thread and are handed out again; the list
// grows no longer than the most blocks alive at once and is freed with its
// thread. A derived class of another size takes the general allocator.
template <typename T>
class PooledBlocks {
 public:
  static void* operator new(std::size_t size) {
    FreeList& list = free_list();
    if (size != sizeof(T) || list.head == nullptr) return ::operator new(size);
    FreeBlock* block = list.head;
    list.head = block->next;
    return block;
  }

  static void operator delete(void* memory, std::size_t size) {
    if (memory == nullptr) return;
    if (size != sizeof(T)) {
      ::operator delete(memory);
      return;
    }
    FreeList& list = free_list();
    list.head = new (memory) FreeBlock{list.head};
  }

 private:
  struct FreeBlock {
    FreeBlock* next;
  };
  struct FreeList {
    FreeBlock* head = nullptr;
    FreeList() = default;
    FreeList(const FreeList&) = delete;
    FreeList& operator=(const FreeList&) = delete;
    ~FreeList() {
      while (head != nullptr) {
        FreeBlock* next = head->next;
        ::operator delete(static_cast<void*>(head));
        head = next;
      }
    }
  };
  static FreeList& free_list() {
    thread_local FreeList list;
    return list;
  }
};

}  // namespace gnssd
