#ifndef TESSEL_ELEMENTS_INDEX_ARITH_H
#define TESSEL_ELEMENTS_INDEX_ARITH_H

// Arithmetic of compound indexes: the square regions under which ways,
// relations and areas that span more than one tile are filed.

#include <cstdint>
#include <vector>

// The one index under which an object spanning all the given indexes is
// stored: the common point, the smallest enclosing compound square, or the
// whole-world index 0x80000080. An empty list gives 0xfe.
uint32_t calc_index(const std::vector<uint32_t>& indexes);

// Every index under which an object touching one of the given indexes may
// be stored: the indexes themselves, each enclosing compound square of
// levels 0 to 6 and the whole world, in Uint31_Index order without repeats.
std::vector<uint32_t> calc_parents(const std::vector<uint32_t>& indexes);

#endif
