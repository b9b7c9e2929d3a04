/*
 * Holds one request's shared settings: the output handler it owns, the global bounding box, the
 * output parameters and a derived id counter. Copying is deleted, so every party works on the same
 * instance by reference. The handler stays null until set and is freed by reset or by destruction.
 */
#ifndef TESSEL_QUERY_PARSED_QUERY_H
#define TESSEL_QUERY_PARSED_QUERY_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "storage/geometry_values.h"

class Output_Handler;

// The global settings of one request, shared by reference between the
// parser, the statements, the database stub and the runtime.
class Parsed_Query {
 public:
  Parsed_Query();
  // Only declared here, because the unique_ptr of the incomplete Output_Handler needs its
  // destructor defined where that type is complete.
  ~Parsed_Query();
  Parsed_Query(const Parsed_Query&) = delete;
  Parsed_Query& operator=(const Parsed_Query&) = delete;

  Output_Handler* get_output_handler() const { return output_handler_.get(); }
  void set_output_handler(std::unique_ptr<Output_Handler> handler);
  void reset_output_handler();

  const Bbox_Double& get_global_bbox() const { return global_bbox_; }
  void set_global_bbox(const Bbox_Double& bbox) { global_bbox_ = bbox; }

  std::map<std::string, std::string>& get_output_params() { return output_params_; }
  const std::map<std::string, std::string>& get_output_params() const { return output_params_; }

  // Returned by reference, so callers advance the one counter in place.
  uint64_t& derived_id_counter() { return derived_id_counter_; }

 private:
  std::unique_ptr<Output_Handler> output_handler_;
  Bbox_Double global_bbox_;
  std::map<std::string, std::string> output_params_;
  uint64_t derived_id_counter_ = 0;
};

#endif
