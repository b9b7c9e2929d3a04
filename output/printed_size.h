#ifndef TESSEL_OUTPUT_PRINTED_SIZE_H
#define TESSEL_OUTPUT_PRINTED_SIZE_H

// About how many bytes an element's tags, members and positions take in a
// document, whatever the format and mode: enough for the pace of the limit
// checks to tell a long text from a short one, found without writing it.

#include <cstdint>

#include "query/output_handler.h"

class Opaque_Geometry;

uint64_t printed_size(const Node_Skeleton& node, const Output_Handler::Tags* tags);
uint64_t printed_size(const Way_Skeleton& way, const Output_Handler::Tags* tags);
uint64_t printed_size(const Relation_Skeleton& relation, const Opaque_Geometry& geometry,
                      const Output_Handler::Tags* tags);
// Areas and derived elements: the geometry's points.
uint64_t printed_size(const Opaque_Geometry& geometry, const Output_Handler::Tags* tags);

#endif
