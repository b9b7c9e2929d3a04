/*
 * Starts a request's settings with an invalid global box and owns the output handler.
 */
#include "query/parsed_query.h"

#include "query/output_handler.h"

Parsed_Query::Parsed_Query() : global_bbox_(Bbox_Double::invalid) {}

// Defined here, where Output_Handler is complete, as the unique_ptr member needs.
Parsed_Query::~Parsed_Query() = default;

void Parsed_Query::set_output_handler(std::unique_ptr<Output_Handler> handler) {
  output_handler_ = std::move(handler);
}

void Parsed_Query::reset_output_handler() { output_handler_.reset(); }
