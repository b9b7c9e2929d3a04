/*
 * Decides whether one element's tag list passes a query's tag filters. Every positive filter must
 * find some tag it accepts, and no negated filter may find one. A shared helper scans the tags and
 * skips void values before it calls a filter's test, so the patterns run through the pacer only on
 * real values.
 */
#include "query/tags/tag_filters.h"

#include <algorithm>

#include "storage/tag_records.h"

namespace {

template <typename Test>
bool any_tag(const Tag_List& tags, Test test) {
  return std::any_of(tags.begin(), tags.end(), [&test](const auto& tag) {
    // A void value fails every test, so it can neither satisfy a positive filter nor trigger a
    // negation.
    return tag.second != void_tag_value() && test(tag.first, tag.second);
  });
}

}  // namespace

bool Tag_Filters::passes(const Tag_List& tags, Match_Pacer& pacer) const {
  for (const std::string& key : key_filters)
    if (!any_tag(tags, [&](const std::string& k, const std::string&) { return k == key; }))
      return false;
  for (const Key_Value& filter : key_value_filters)
    if (!any_tag(tags, [&](const std::string& k, const std::string& v) {
          return k == filter.first && v == filter.second;
        }))
      return false;
  // The exact-match loops return first, so a comparison can reject the element before any pattern
  // is matched.
  for (const Key_Regex& filter : key_regex_filters)
    if (!any_tag(tags, [&](const std::string& k, const std::string& v) {
          return k == filter.first && pacer.matches(*filter.second, v);
        }))
      return false;
  for (const Regkey_Regex& filter : regkey_regex_filters)
    if (!any_tag(tags, [&](const std::string& k, const std::string& v) {
          return pacer.matches(*filter.first, k) && pacer.matches(*filter.second, v);
        }))
      return false;
  // Negations invert the test: one matching tag is enough to reject the element.
  for (const Key_Value& filter : key_value_negations)
    if (any_tag(tags, [&](const std::string& k, const std::string& v) {
          return k == filter.first && v == filter.second;
        }))
      return false;
  for (const Key_Regex& filter : key_regex_negations)
    if (any_tag(tags, [&](const std::string& k, const std::string& v) {
          return k == filter.first && pacer.matches(*filter.second, v);
        }))
      return false;
  return true;
}
