#ifndef TESSEL_ELEMENTS_HUGE_PAGE_LISTS_H
#define TESSEL_ELEMENTS_HUGE_PAGE_LISTS_H

// Long lists of a large answer (millions of ids and references) are filled
// once, page by page. On a virtual machine the first touch of each small
// page traps into the kernel at a cost close to that of the work itself, so
// such lists ask for huge pages before they are filled.

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr size_t HUGE_PAGE_BYTES = size_t(2) << 20;

// Only whole huge pages inside the range can be backed by one; the advice
// is a hint, and a kernel without huge pages just ignores it.
inline void advise_huge_pages(const void* data, size_t bytes) {
  if (bytes < 2 * HUGE_PAGE_BYTES) return;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + HUGE_PAGE_BYTES - 1) &
                          ~uintptr_t(HUGE_PAGE_BYTES - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~uintptr_t(HUGE_PAGE_BYTES - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Reserves room for `count` elements, huge pages asked for if it is long.
template <typename T>
void reserve_on_huge_pages(std::vector<T>& list, size_t count) {
  list.reserve(count);
  advise_huge_pages(list.data(), list.capacity() * sizeof(T));
}

// Makes room for one more element: a list whose length is not known ahead
// grows as usual, and asks for huge pages each time it moves.
template <typename T>
void make_room_on_huge_pages(std::vector<T>& list) {
  if (list.size() < list.capacity()) return;
  reserve_on_huge_pages(list, list.capacity() < 16 ? 16 : 2 * list.capacity());
}

#endif
