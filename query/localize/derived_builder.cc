/*
 * Builds one derived element. The constructor takes a fresh derived id and copies the source tags,
 * and set_tag appends further tags. complete sorts the tags and moves the element into the result,
 * which leaves the builder's element moved-from.
 */
#include "query/localize/derived_builder.h"

#include <algorithm>

Derived_Structure_Builder::Derived_Structure_Builder(Resource_Manager& rman,
                                                     const std::string& type,
                                                     std::unique_ptr<Opaque_Geometry> geometry,
                                                     const Tag_List* tags)
    : element_(type, Uint64(next_derived_id(rman)), {}, std::move(geometry)) {
  if (!tags)
    return;
  element_.tags.reserve(tags->size());
  for (const auto& [key, value] : *tags)
    element_.tags.emplace_back(!key.empty() && key[0] == '_' ? "_" + key : key, value);
}

void Derived_Structure_Builder::set_tag(const std::string& key, const std::string& value) {
  element_.tags.emplace_back(key, value);
}

void Derived_Structure_Builder::sort_tags() {
  std::sort(element_.tags.begin(), element_.tags.end());
}

size_t Derived_Structure_Builder::complete(Set& result, Derived_Build_Pacer& pacer) {
  sort_tags();
  std::vector<Derived_Structure>& made = result.deriveds[Uint31_Index(0u)];
  made.push_back(std::move(element_));
  pacer.built(made.back());
  return made.size() - 1;
}
