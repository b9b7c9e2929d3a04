/*
 * Holds at most one entry, for the last source ranges: the widened ranges, plus the parent and
 * narrowed node ranges made lazily from them. A change of source discards all three together.
 */
#include "query/spatial/around_range_cache.h"

const Node_Ranges& Around_Range_Cache::widened(const Node_Ranges& source,
                                               const std::function<Node_Ranges()>& widen) {
  if (!entry_ || entry_->source != source) {
    // Dropped first: if widening stops the request, nothing stale is left.
    entry_.reset();
    auto entry = std::make_unique<Entry>();
    entry->widened = widen();
    entry->source = source;
    entry_ = std::move(entry);
  }
  return entry_->widened;
}

const Way_Ranges& Around_Range_Cache::parents(const std::function<Way_Ranges()>& make) {
  // Requires a prior call to widened, since entry_ is used here without a check.
  if (!entry_->parents) entry_->parents = std::make_unique<Way_Ranges>(make());
  return *entry_->parents;
}

const Node_Ranges& Around_Range_Cache::node_ranges(const std::function<Node_Ranges()>& make) {
  if (!entry_->node_ranges) entry_->node_ranges = std::make_unique<Node_Ranges>(make());
  return *entry_->node_ranges;
}
