#ifndef TESSEL_QUERY_LOCALIZE_DERIVED_BUILDER_H
#define TESSEL_QUERY_LOCALIZE_DERIVED_BUILDER_H

// Builds one element of localize's result: it takes the next derived id
// when it starts, copies the source element's tags (keys beginning with "_"
// get one more, so that they never collide with the tags localize adds),
// and appends the element with sorted tags when completed.

#include <memory>
#include <string>

#include "elements/set.h"
#include "elements/tag_store.h"
#include "query/derived_ids.h"

class Derived_Structure_Builder {
 public:
  Derived_Structure_Builder(Resource_Manager& rman, const std::string& type,
                            std::unique_ptr<Opaque_Geometry> geometry, const Tag_List* tags);

  void set_tag(const std::string& key, const std::string& value);
  void set_tag(const std::string& key, uint64_t value) { set_tag(key, std::to_string(value)); }
  void sort_tags();
  uint64_t id() const { return element_.id.value; }

  // Appends the element to the result's derived elements under index 0 and
  // returns its position there.
  size_t complete(Set& result, Derived_Build_Pacer& pacer);

 private:
  Derived_Structure element_;
};

#endif
