#ifndef TESSEL_QUERY_TAGS_TAG_FILTERS_H
#define TESSEL_QUERY_TAGS_TAG_FILTERS_H

// The tag filters of one query, sorted by kind. All must hold together.
// The patterns belong to the has-kv statements; these lists only point.

#include <string>
#include <utility>
#include <vector>

#include "elements/tag_collection.h"
#include "query/tags/match_pacer.h"
#include "query/tags/regular_expression.h"

struct Tag_Filters {
  using Key_Value = std::pair<std::string, std::string>;
  using Key_Regex = std::pair<std::string, const Regular_Expression*>;
  using Regkey_Regex = std::pair<const Regular_Expression*, const Regular_Expression*>;

  std::vector<std::string> key_filters;
  std::vector<Key_Value> key_value_filters;
  std::vector<Key_Regex> key_regex_filters;
  std::vector<Regkey_Regex> regkey_regex_filters;
  std::vector<Key_Value> key_value_negations;
  std::vector<Key_Regex> key_regex_negations;

  bool has_positive() const {
    return !key_filters.empty() || !key_value_filters.empty() || !key_regex_filters.empty() ||
           !regkey_regex_filters.empty();
  }
  bool has_negation() const {
    return !key_value_negations.empty() || !key_regex_negations.empty();
  }
  bool empty() const { return !has_positive() && !has_negation(); }

  // Whether an element with these tags passes every filter. Void values
  // (absent keys of historic versions) never satisfy anything. The
  // patterns are matched through `pacer`, which checks the limits.
  bool passes(const Tag_List& tags, Match_Pacer& pacer) const;
};

#endif
