#ifndef TESSEL_QUERY_ELEMENT_FUNCTIONS_MEMBER_WALK_H
#define TESSEL_QUERY_ELEMENT_FUNCTIONS_MEMBER_WALK_H

// Every walk over the members of one element gets a number of its own, so
// that a task caching per element can tell a new walk from the next member
// of the same one: element contexts are rebuilt per element, and a freed
// geometry's address may come back for the next element.

#include <cstdint>

uint64_t start_member_walk();
uint64_t current_member_walk();

#endif
