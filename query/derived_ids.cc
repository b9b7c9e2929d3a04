#include "query/derived_ids.h"

#include "query/parsed_query.h"
#include "query/resource_manager.h"

uint64_t next_derived_id(Resource_Manager& rman) {
  return ++rman.get_global_settings().derived_id_counter();
}

uint64_t estimated_size(const Derived_Structure& element) {
  // Geometries are not measured: a fixed share stands for them.
  uint64_t size = sizeof(Derived_Structure) + element.name.size() + (element.geometry ? 64 : 0);
  for (const auto& [key, value] : element.tags)
    size += sizeof(std::pair<std::string, std::string>) + key.size() + value.size();
  return size;
}

void Derived_Build_Pacer::built(const Derived_Structure& element) {
  bytes_ += estimated_size(element);
  if (++count_ % check_interval == 0)
    rman_.health_check(stmt_, 0, bytes_);
}
